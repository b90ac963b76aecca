#include "net/https_download.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "update_server_fixture.h"

namespace korvel::net {
namespace {

using shell::testing::UpdateServer;

// Records the order of the sink calls: "head <total>", then one "chunk" per piece.
class RecordingSink : public DownloadSink {
 public:
  std::optional<std::string> on_head(std::uint64_t total) override {
    calls.push_back("head " + std::to_string(total));
    return std::nullopt;
  }
  std::optional<std::string> on_chunk(std::string_view bytes) override {
    if (calls.empty() || calls.front().rfind("head", 0) != 0) calls.push_back("chunk before head");
    body.append(bytes);
    return std::nullopt;
  }
  std::vector<std::string> calls;
  std::string body;
};

class HttpsDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = &UpdateServer::shared();
    ASSERT_TRUE(server_->ok()) << server_->failure();
    options_.extra_ca_file = server_->ca_file();
  }
  std::string address(const std::string& scheme, int port, const std::string& target) const {
    return scheme + "://localhost:" + std::to_string(port) + target;
  }

  UpdateServer* server_ = nullptr;
  DownloadOptions options_;
};

TEST_F(HttpsDownloadTest, TheHeadComesOnceBeforeAnyChunkEvenWithoutABody) {
  struct Case {
    std::string target;
    std::string head;
    std::size_t size;
  };
  const Case cases[] = {
      {"/file?size=70000", "head 70000", 70000},
      {"/chunked?size=3000", "head 0", 3000},
      {"/file?size=0", "head 0", 0},
      {"/status/204", "head 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RecordingSink sink;
    const DownloadResult result =
        https_download(address("https", server_->https_port(), c.target), options_, sink);
    EXPECT_TRUE(result.ok()) << result.error;
    ASSERT_FALSE(sink.calls.empty());
    EXPECT_EQ(sink.calls.front(), c.head);
    EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), c.head), 1);
    EXPECT_EQ(sink.body, shell::testing::package_body(c.size));
  }
}

TEST_F(HttpsDownloadTest, OnlyAnHttpsAddressIsFetchedFirst) {
  const std::size_t requests_before = server_->requests().size();
  RecordingSink sink;
  const DownloadResult result =
      https_download(address("http", server_->http_port(), "/file?size=10"), options_, sink);
  EXPECT_EQ(result.stage, DownloadStage::Request);
  EXPECT_EQ(server_->requests().size(), requests_before);
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(HttpsDownloadTest, ASinkRefusalStopsTheTransferWithItsText) {
  class Refusing : public RecordingSink {
   public:
    explicit Refusing(bool at_head) : at_head_(at_head) {}
    std::optional<std::string> on_head(std::uint64_t total) override {
      RecordingSink::on_head(total);
      return at_head_ ? std::optional<std::string>("no room") : std::nullopt;
    }
    std::optional<std::string> on_chunk(std::string_view bytes) override {
      RecordingSink::on_chunk(bytes);
      return std::string("disk gone");
    }

   private:
    bool at_head_;
  };
  Refusing at_head(true);
  DownloadResult result = https_download(
      address("https", server_->https_port(), "/file?size=100000"), options_, at_head);
  EXPECT_EQ(result.stage, DownloadStage::HeadRefused);
  EXPECT_EQ(result.error, "no room");
  EXPECT_TRUE(at_head.body.empty());

  Refusing at_chunk(false);
  result = https_download(address("https", server_->https_port(), "/file?size=100000"), options_,
                          at_chunk);
  EXPECT_EQ(result.stage, DownloadStage::ChunkRefused);
  EXPECT_EQ(result.error, "disk gone");
  EXPECT_LT(at_chunk.body.size(), 100000u) << "no chunk after the refusal";
}

}  // namespace
}  // namespace korvel::net
