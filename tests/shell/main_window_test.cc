/*
 * Tests how the main window comes back through show_main_window, the tray menu, a close request
 * and a second launch, all judged from the recording backend's operation log. Each test builds a
 * fresh ShellApp, calls ready() so that setup creates the "main" window, and notes the log length
 * first. It then compares only the entries added after that point, using log_after. The
 * second-launch callback runs on the runtime, so its test pumps the main thread until the three
 * window operations show up.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/main_window.h"
#include "shell/shell_app_fixture.h"

namespace korvel::shell {
namespace {

using testing::ShellApp;
using window_shell::WindowOp;

// Copies the whole log and keeps only the entries from index start onward. Callers take start from
// an earlier log().size(), so it never points past the end of the log.
std::vector<std::string> log_after(const ShellApp& shell, std::size_t start) {
  const auto log = shell.fake->log();
  return {log.begin() + static_cast<std::ptrdiff_t>(start), log.end()};
}

TEST(ShowMainWindow, ShowsUnminimisesAndFocusesEvenWhenAStepFails) {
  // Each operation fails in turn, with a fresh shell each time so that failing_ops does not carry
  // over. The expected log always lists all three operations in order, so one step's failure never
  // skips the steps after it.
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

// ready() is never called here, so no "main" window exists and show_main_window must leave the log
// unchanged.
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
  // "show" gives the same three operations as show_main_window.
  shell.fake->choose_tray_item("show");
  EXPECT_EQ(log_after(shell, start),
            (std::vector<std::string>{"op main Show", "op main Unminimize", "op main SetFocus"}));
  start = shell.fake->log().size();
  // Ids must match exactly: a different case, a trailing space, an empty id or an unknown id each
  // record nothing.
  for (const char* id : {"Show", "QUIT", "", "show ", "other"}) shell.fake->choose_tray_item(id);
  EXPECT_TRUE(log_after(shell, start).empty());
  shell.fake->choose_tray_item("quit");
  // "quit" shows up as exit code 0 in the backend's snapshot.
  EXPECT_EQ(shell.fake->snapshot().exit_code, 0);
}

TEST(CloseToHide, ACloseRequestIsVetoedAndHidesTheWindow) {
  ShellApp shell;
  shell.ready();
  // The request returns true, and get_window still finds "main" afterwards, so the window was
  // hidden, not closed.
  EXPECT_TRUE(shell.fake->request_close("main"));
  EXPECT_EQ(shell.fake->log().back(), "op main Hide");
  EXPECT_TRUE(shell.app->get_window("main"));
}

TEST(CloseToHide, TheWindowStaysOpenWhenHidingFails) {
  ShellApp shell;
  shell.ready();
  // Even when Hide fails, the close is still refused and the window is kept.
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
    // pump runs the work the runtime posted to the main thread. The loop stops once three entries
    // have appeared, or after 500 rounds of at least 2 ms each.
    shell.fake->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(log_after(shell, start),
            (std::vector<std::string>{"op main Show", "op main Unminimize", "op main SetFocus"}));
}

// Reads the recording backend's log when the application lets go of its state. The application
// finishes its runtime's tasks before it lets go of anything else, so by then the second launch's
// callback, which runs on the runtime, has returned.
class LogWhenReleased {
 public:
  LogWhenReleased(const window_shell::FakeBackend* fake, std::vector<std::string>* out)
      : fake_(fake), out_(out) {}
  LogWhenReleased(const LogWhenReleased&) = delete;
  LogWhenReleased& operator=(const LogWhenReleased&) = delete;
  ~LogWhenReleased() { *out_ = fake_->log(); }

 private:
  const window_shell::FakeBackend* fake_;
  std::vector<std::string>* out_;
};

TEST(SecondLaunch, BeforeSetupItChangesNothing) {
  std::vector<std::string> released_log;
  ShellApp shell;
  const std::vector<std::string> before = shell.fake->log();  // init, notifications, guard
  // The object's destructor copies the log into released_log. This check fails if the state cannot
  // take it.
  ASSERT_TRUE(shell.app->state().emplace<LogWhenReleased>(shell.fake, &released_log));
  shell.fake->second_launch({}, "/");
  // Destroying the app releases its state, which writes the log at that moment into released_log.
  shell.app.reset();
  // The log is the same as before the second launch, so a launch before setup added no window
  // operations.
  EXPECT_EQ(released_log, before);
}

TEST(SecondLaunch, BeforeSetupTheWindowIsStillMadeOnce) {
  ShellApp shell;
  // The second launch comes before ready(), yet setup still creates exactly one window, not two.
  shell.fake->second_launch({}, "/");
  shell.ready();
  EXPECT_EQ(shell.fake->snapshot().windows.size(), 1u);
}

}  // namespace
}  // namespace korvel::shell
