#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "shell/shell_app_fixture.h"

namespace korvel::shell {
namespace {

using testing::ShellApp;

std::size_t count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
}

// Runs the main thread's tasks until the window operations have stopped arriving for a while:
// second launches are handled on the runtime's workers, which nothing here can join.
std::vector<std::string> settled_log(ShellApp& shell) {
  std::vector<std::string> log = shell.fake->log();
  for (int quiet = 0, round = 0; quiet < 200 && round < 10000; ++round) {
    shell.fake->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::string> now = shell.fake->log();
    quiet = now.size() == log.size() ? quiet + 1 : 0;
    log = std::move(now);
  }
  return log;
}

// Other instances hand over their launch while this one is still creating window main: none of
// them may act on a window that does not exist yet, and each that acts brings it back whole.
TEST(SecondLaunchStorm, LaunchesDuringWindowCreationNeverActBeforeTheWindowExists) {
  ShellApp shell;
  ASSERT_TRUE(shell.app);
  constexpr int kLaunchers = 4;
  constexpr int kLaunches = 50;
  std::vector<std::thread> launchers;
  for (int t = 0; t < kLaunchers; ++t) {
    launchers.emplace_back([&] {
      for (int i = 0; i < kLaunches; ++i) shell.fake->second_launch({"korvel-desktop"}, "/");
    });
  }
  shell.ready();  // creates window main and the tray while the launches arrive
  for (auto& launcher : launchers) launcher.join();

  const std::vector<std::string> log = settled_log(shell);
  const auto created = std::find(log.begin(), log.end(), "create_window main");
  ASSERT_NE(created, log.end());
  const auto first_op = std::find_if(
      log.begin(), log.end(), [](const std::string& entry) { return entry.starts_with("op "); });
  EXPECT_TRUE(first_op == log.end() || first_op > created);
  const std::size_t shown = count(log, "op main Show");
  EXPECT_LE(shown, static_cast<std::size_t>(kLaunchers * kLaunches));
  EXPECT_EQ(count(log, "op main Unminimize"), shown);
  EXPECT_EQ(count(log, "op main SetFocus"), shown);
  EXPECT_EQ(count(log, "create_window main"), 1u);
}

}  // namespace
}  // namespace korvel::shell
