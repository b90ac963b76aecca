#include <gtest/gtest.h>

#include <thread>

#include "shell/main_window.h"
#include "shell/shell_app_fixture.h"

namespace korvel::shell {
namespace {

using testing::ShellApp;
using window_shell::WindowOp;

std::vector<std::string> log_after(const ShellApp& shell, std::size_t start) {
  const auto log = shell.fake->log();
  return {log.begin() + static_cast<std::ptrdiff_t>(start), log.end()};
}

TEST(ShowMainWindow, ShowsUnminimisesAndFocusesEvenWhenAStepFails) {
  for (WindowOp failing : {WindowOp::Show, WindowOp::Unminimize, WindowOp::SetFocus}) {
    ShellApp shell;
    shell.ready();
    shell.fake->failing_ops[failing] = "refused";
    const std::size_t start = shell.fake->log().size();
    show_main_window(*shell.app);
    EXPECT_EQ(log_after(shell, start),
              (std::vector<std::string>{"op main Show", "op main Unminimize", "op main SetFocus"}));
  }
}

TEST(ShowMainWindow, DoesNothingBeforeTheWindowExists) {
  ShellApp shell;
  const std::size_t start = shell.fake->log().size();
  show_main_window(*shell.app);
  EXPECT_TRUE(log_after(shell, start).empty());
}

TEST(Tray, ShowBringsTheWindowBackQuitExitsWithZeroOtherIdsAreIgnored) {
  ShellApp shell;
  shell.ready();
  std::size_t start = shell.fake->log().size();
  shell.fake->choose_tray_item("show");
  EXPECT_EQ(log_after(shell, start),
            (std::vector<std::string>{"op main Show", "op main Unminimize", "op main SetFocus"}));
  start = shell.fake->log().size();
  for (const char* id : {"Show", "QUIT", "", "show ", "other"}) shell.fake->choose_tray_item(id);
  EXPECT_TRUE(log_after(shell, start).empty());
  shell.fake->choose_tray_item("quit");
  EXPECT_EQ(shell.fake->snapshot().exit_code, 0);
}

TEST(CloseToHide, ACloseRequestIsVetoedAndHidesTheWindow) {
  ShellApp shell;
  shell.ready();
  EXPECT_TRUE(shell.fake->request_close("main"));
  EXPECT_EQ(shell.fake->log().back(), "op main Hide");
  EXPECT_TRUE(shell.app->get_window("main"));
}

TEST(CloseToHide, TheWindowStaysOpenWhenHidingFails) {
  ShellApp shell;
  shell.ready();
  shell.fake->failing_ops[WindowOp::Hide] = "cannot hide";
  EXPECT_TRUE(shell.fake->request_close("main"));
  EXPECT_TRUE(shell.app->get_window("main"));
}

TEST(SecondLaunch, BringsTheWindowBackFromAWorkerWhateverItsArguments) {
  ShellApp shell;
  shell.ready();
  const std::size_t start = shell.fake->log().size();
  shell.fake->second_launch({"korvel-desktop", "/some/file"}, "/home/user");
  // The callback runs on the runtime and asks the main thread for the window operations.
  for (int i = 0; i < 500 && log_after(shell, start).size() < 3; ++i) {
    shell.fake->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(log_after(shell, start),
            (std::vector<std::string>{"op main Show", "op main Unminimize", "op main SetFocus"}));
}

TEST(SecondLaunch, BeforeSetupItChangesNothing) {
  ShellApp shell;
  shell.fake->second_launch({}, "/");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  shell.fake->pump();
  EXPECT_EQ(shell.fake->log().size(), 3u);  // init, notifications, guard
  shell.ready();
  EXPECT_EQ(shell.fake->snapshot().windows.size(), 1u);
}

}  // namespace
}  // namespace korvel::shell
