#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/shell_main.h"
#include "support/silent_listener.h"
#include "support/test_app.h"
#include "support/wait_until.h"

namespace korvel::shell {
namespace {

using window_shell::FakeBackend;
using window_shell::RecordedReply;

// The whole run on a thread of its own (the loop's main thread), so that the test can wait for
// its end with a deadline. Everything that touches the backend runs on that thread: the page's
// update call, then, once the download reached its server, the tray's quit.
class ShellRun {
 public:
  explicit ShellRun(const korvel::testing::SilentListener& server) {
    auto backend = std::make_unique<FakeBackend>();
    FakeBackend* fake = backend.get();
    ShellParts parts;
    parts.backend = std::move(backend);
    parts.settings = {"https://portal.korvel.example/", "localhost"};
    parts.build_manifest = [] { return testing::test_manifest(); };
    parts.terminate = [](int) {};
    const std::string address = "https://localhost:" + std::to_string(server.port()) + "/setup.exe";
    fake->post_to_main([this, fake, address] {
      reply_ = fake->call("install_desktop_update", R"({"url":")" + address + R"(","sha256":")" +
                                                        std::string(64, '0') + R"("})");
    });
    // The fake's loop may wait here: the download runs on a worker.
    fake->post_to_main([this, fake, &server] {
      download_reached_server_ = server.wait_for_client(korvel::testing::kGenerousDeadline);
      fake->choose_tray_item("quit");
    });
    runner_ = std::thread([this, parts = std::move(parts)]() mutable {
      const int code = run_shell(std::move(parts));
      std::lock_guard lock(mutex_);
      code_ = code;
      ended_.notify_all();
    });
  }
  ~ShellRun() { runner_.join(); }

  std::optional<int> wait_for_end(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, limit, [this] { return code_.has_value(); });
    return code_;
  }
  // After the end.
  bool download_reached_server() const { return download_reached_server_; }
  std::shared_ptr<RecordedReply> reply() const { return reply_; }

 private:
  std::shared_ptr<RecordedReply> reply_;
  bool download_reached_server_ = false;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<int> code_;
  std::thread runner_;
};

TEST(Exit, ATrayQuitDuringAStalledUpdateEndsTheWholeRunPromptlyWithZero) {
  // The loopback server must be reached directly whatever proxy the machine names.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  korvel::testing::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  ShellRun run(silent);
  // The download would otherwise hold the process until its connect time-out.
  const std::optional<int> code = run.wait_for_end(korvel::testing::kGenerousDeadline);
  ASSERT_TRUE(code) << "the run outlived the quit";
  EXPECT_TRUE(run.download_reached_server()) << "the update never contacted its server";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(run.reply()->answers, 0) << "no answer reaches a page after the quit";
}

}  // namespace
}  // namespace korvel::shell
