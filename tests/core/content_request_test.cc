/*
 * Checks which content requests are answered on the calling thread and which on a worker. It uses
 * an asset source whose bodies have fixed sizes. Each request's callback reports its thread and
 * body size through a promise.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/test_app.h"

namespace korvel::window_shell {
namespace {

// Files of given sizes, stored as they are.
class SizedAssets final : public AssetSource {
 public:
  // Bodies of 100 bytes and 64 KiB fall on either side of the size at which answering moves to a
  // worker.
  std::optional<std::string> get(std::string_view key) const override {
    if (key == "/small.js") return std::string(100, 's');
    if (key == "/large.js") return std::string(64 * 1024, 'l');
    if (key == "/index.html") return std::string("<p>index</p>");
    return std::nullopt;
  }
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
  std::optional<std::size_t> stored_size(std::string_view key) const override {
    if (auto body = get(key)) return body->size();
    return std::nullopt;
  }
};

TEST(ContentRequests, SmallFilesAreAnsweredAtOnceLargerOnesOnAWorker) {
  static const SizedAssets assets;
  AppManifest manifest = testing::test_manifest();
  manifest.assets = &assets;
  auto built = testing::build_test_app(nullptr, std::move(manifest));
  struct Case {
    const char* path;
    std::size_t body_size;
    bool at_once;
  };
  // /m/home has no asset of its own and gets /index.html, whose 12 bytes are <p>index</p>.
  for (const Case& c : {Case{"/small.js", 100, true}, Case{"/m/home", 12, true},
                        Case{"/large.js", 64 * 1024, false}}) {
    std::promise<std::pair<std::thread::id, std::size_t>> answered;
    auto answer = answered.get_future();
    built.fake->client().on_content_request("main", c.path, [&](ContentResponse response) {
      answered.set_value({std::this_thread::get_id(), response.body.size()});
    });
    // Blocks until the callback runs, either inside on_content_request or later on a worker.
    const auto [thread, size] = answer.get();
    EXPECT_EQ(thread == std::this_thread::get_id(), c.at_once) << c.path;
    EXPECT_EQ(size, c.body_size) << c.path;
  }
}

}  // namespace
}  // namespace korvel::window_shell
