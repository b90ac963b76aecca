/*
 * Exercises https_download directly against the shared UpdateServer, using sinks that either
 * record or count what the download hands them. Each test builds a localhost address on the
 * server's HTTPS or HTTP port and trusts the server's CA through DownloadOptions. The checks cover
 * the order of on_head and on_chunk calls, refusal of a non-HTTPS address before any request, a
 * sink refusing at either stage, and stop tokens fired before the call or while a transfer hangs
 * in the handshake, the response head or the body.
 */
#include "net/https_download.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "support/silent_listener.h"
#include "support/wait_until.h"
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
    // If no head was recorded yet, this marker becomes the first entry and fails the test's check
    // of calls.front().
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
    // Passing the fixture's CA file lets the TLS check accept the local server's certificate.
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
  // A declared length reaches on_head as is (70000), while a chunked body, an empty file and a 204
  // all report a total of 0.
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
    // Counting the head text over all calls also catches a repeated on_head, not only a wrong
    // first one.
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
  // The request log must not grow: the http address fails at the Request stage before any
  // connection is made.
  EXPECT_EQ(server_->requests().size(), requests_before);
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(HttpsDownloadTest, ASinkRefusalStopsTheTransferWithItsText) {
  class Refusing : public RecordingSink {
   public:
    explicit Refusing(bool at_head) : at_head_(at_head) {}
    std::optional<std::string> on_head(std::uint64_t total) override {
      // Calling the base records the call, so a refusal at the head can be checked against a body
      // that stays empty.
      RecordingSink::on_head(total);
      return at_head_ ? std::optional<std::string>("no room") : std::nullopt;
    }
    std::optional<std::string> on_chunk(std::string_view bytes) override {
      RecordingSink::on_chunk(bytes);
      // The chunk is appended before refusing, so body holds exactly the first chunk, and the size
      // check below shows no later chunk arrived.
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
  // Refusing at the head means on_chunk is never called.
  EXPECT_TRUE(at_head.body.empty());

  Refusing at_chunk(false);
  result = https_download(address("https", server_->https_port(), "/file?size=100000"), options_,
                          at_chunk);
  EXPECT_EQ(result.stage, DownloadStage::ChunkRefused);
  EXPECT_EQ(result.error, "disk gone");
  EXPECT_LT(at_chunk.body.size(), 100000u) << "no chunk after the refusal";
}

// Counts the body bytes, for a test thread that waits on them.
class CountingSink : public DownloadSink {
 public:
  std::optional<std::string> on_head(std::uint64_t) override { return std::nullopt; }
  std::optional<std::string> on_chunk(std::string_view bytes) override {
    received += bytes.size();
    return std::nullopt;
  }
  // Atomic because the download thread adds to it while the test thread polls it through
  // wait_until.
  std::atomic<std::size_t> received{0};
};

TEST_F(HttpsDownloadTest, AStopAbandonsATransferWhoseServerWentSilent) {
  using korvel::testing::wait_until;
  // The first case points the download at this listener and waits only until it sees a client,
  // which leaves the transfer stuck in the TLS handshake.
  korvel::testing::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string slow_head = "/slow-head?ms=120000&size=10";
  struct Case {
    const char* stage;
    std::string url;
    std::function<bool(const CountingSink&)> stalled;  // waits until the transfer hangs there
    std::size_t kept;
  };
  // Each stalled predicate returns once the transfer is parked at its stage: the listener saw a
  // client, the server logged the slow-head request, or exactly 100000 of the 200000 body bytes
  // arrived; kept is what the sink must hold after the stop.
  const Case cases[] = {
      {"TLS handshake", address("https", silent.port(), "/x"),
       [&](const CountingSink&) {
         return silent.wait_for_client(korvel::testing::kGenerousDeadline);
       },
       0},
      {"response head", address("https", server_->https_port(), slow_head),
       [&](const CountingSink&) {
         return wait_until([&] {
           const auto seen = server_->requests();
           return std::find(seen.begin(), seen.end(), slow_head) != seen.end();
         });
       },
       0},
      {"body", address("https", server_->https_port(), "/slow-body?ms=120000&size=200000"),
       [](const CountingSink& sink) { return wait_until([&] { return sink.received == 100000; }); },
       100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    // A fresh stop_source for each case, since a stop request can never be withdrawn.
    std::stop_source stop;
    DownloadOptions options = options_;
    options.stop = stop.get_token();
    CountingSink sink;
    // The download runs on another thread because the server holds it for 120000 ms; the test
    // thread waits for the stall and then requests the stop.
    auto download =
        std::async(std::launch::async, [&] { return https_download(c.url, options, sink); });
    ASSERT_TRUE(c.stalled(sink));
    stop.request_stop();
    // A bounded wait turns an ignored stop into a test failure rather than a 120-second hang.
    ASSERT_EQ(download.wait_for(korvel::testing::kGenerousDeadline), std::future_status::ready);
    const DownloadResult result = download.get();
    EXPECT_EQ(result.stage, DownloadStage::Stopped) << result.error;
    // The sink gets nothing after the stop: 0 bytes for the handshake and head stages, 100000 for
    // the body.
    EXPECT_EQ(sink.received, c.kept);
  }
}

TEST_F(HttpsDownloadTest, AStopRequestedBeforehandContactsNobody) {
  const std::size_t requests_before = server_->requests().size();
  std::stop_source stop;
  // The token is already stopped when https_download starts, so it returns Stopped with no request
  // sent and no sink call.
  stop.request_stop();
  DownloadOptions options = options_;
  options.stop = stop.get_token();
  RecordingSink sink;
  const DownloadResult result =
      https_download(address("https", server_->https_port(), "/file?size=10"), options, sink);
  EXPECT_EQ(result.stage, DownloadStage::Stopped);
  EXPECT_EQ(server_->requests().size(), requests_before);
  EXPECT_TRUE(sink.calls.empty());
}

}  // namespace
}  // namespace korvel::net
