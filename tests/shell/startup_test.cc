/*
 * Tests how the shell starts over the recording backend. It checks the order of backend calls
 * while building and on ready, and the settings of the main window and tray. It also checks how a
 * failure in setup, a plugin, entropy, the manifest builder or its thread ends with code 101 and a
 * stderr line, and what each single-instance role does. Some tests use ShellApp. Others fill
 * ShellParts themselves and call build_shell_app or run_shell.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "manifest/identity.h"
#include "shell/main_window.h"
#include "shell/manifest_thread.h"
#include "shell/shell_app_fixture.h"
#include "shell/shell_main.h"

namespace korvel::shell {
namespace {

using testing::ShellApp;
using window_shell::FakeBackend;
using window_shell::InstanceRole;

TEST(Startup, BuildsInOrderAndOpensTheWindowThenTheTrayOnReady) {
  ShellApp shell;
  ASSERT_TRUE(shell.app);
  // Building alone records three calls; no window or tray is created before ready.
  EXPECT_EQ(shell.fake->log(),
            (std::vector<std::string>{"init", "init_notifications", "claim_single_instance"}));
  shell.ready();
  const auto log = shell.fake->log();
  // Skips the three build-time entries; ready creates the window first and the tray second.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()),
            (std::vector<std::string>{"create_window main", "create_tray"}));
}

TEST(Startup, WindowMainOpensFramelessOnThePortal) {
  ShellApp shell;
  shell.ready();
  const auto windows = shell.fake->snapshot().windows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& main = windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "https://portal.korvel.example/");
  EXPECT_EQ(main.title, manifest::kProductName);
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 960);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.center && main.visible && main.focused && main.resizable);
}

TEST(Startup, ATrayOfTwoItemsThatOpensOnALeftClick) {
  ShellApp shell;
  shell.ready();
  const auto trays = shell.fake->snapshot().trays;
  ASSERT_EQ(trays.size(), 1u);
  ASSERT_EQ(trays[0].menu.size(), 2u);
  EXPECT_EQ(trays[0].menu[0].id, "show");
  EXPECT_EQ(trays[0].menu[0].text, "打开" + std::string(manifest::kProductName));
  EXPECT_EQ(trays[0].menu[1].id, "quit");
  EXPECT_EQ(trays[0].menu[1].text, "退出");
  EXPECT_TRUE(trays[0].menu[0].enabled && trays[0].menu[1].enabled);
  EXPECT_TRUE(trays[0].menu_on_left_click);
  EXPECT_FALSE(trays[0].icon);  // the application has no default window icon here
}

TEST(Startup, TheTrayShowsACopyOfTheDefaultWindowIcon) {
  static const std::uint8_t pixels[4] = {1, 2, 3, 255};
  // A 1×1 image: four bytes, one RGBA pixel.
  ShellApp shell({"https://portal.korvel.example/", "korvel.example"}, InstanceRole::Primary,
                 window_shell::IconView{pixels, 1, 1});
  shell.ready();
  const auto icon = shell.fake->snapshot().trays.at(0).icon;
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba, pixels);
}

TEST(Startup, APortalThatIsNotAnAbsoluteUrlFailsSetupBeforeAnyWindow) {
  // None of these is an absolute URL, including the empty string. Each makes run() return 101
  // before any window or tray is created.
  for (const char* portal : {"not a url", "/relative/path", ""}) {
    ShellApp shell({portal, "korvel.example"});
    ::testing::internal::CaptureStderr();
    const int code = shell.app->run();
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101) << portal;
    // rfind with position 0 only matches at the start, so this checks that the text begins with
    // the prefix.
    EXPECT_EQ(error.rfind("Failed to setup app: ", 0), 0u) << error;
    EXPECT_TRUE(shell.fake->snapshot().windows.empty());
    EXPECT_TRUE(shell.fake->snapshot().trays.empty());
  }
}

TEST(Startup, AWindowOrTrayThatFailsFailsSetupWith101AndItsText) {
  struct Case {
    const char* step;
    // A pointer to member, so one loop can set whichever failure field each case needs.
    std::optional<std::string> FakeBackend::*failure;
    std::size_t windows;  // what was created before the failure
    std::size_t trays;
  };
  // The window fails with nothing created; the tray fails after the window already exists. This
  // shows the window is made before the tray.
  const Case cases[] = {
      {"window main", &FakeBackend::fail_create_window, 0, 0},
      {"tray", &FakeBackend::fail_create_tray, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ShellApp shell;
    shell.fake->*c.failure = "no display";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(shell.app->run(), 101);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: no display\n");
    EXPECT_EQ(shell.fake->snapshot().windows.size(), c.windows);
    EXPECT_EQ(shell.fake->snapshot().trays.size(), c.trays) << "no tray icon after a failure";
  }
}

// The failure comes from the backend's notification init, and the error text is prefixed with the
// plugin name "notification".
TEST(Startup, AFailingPluginEndsStartUpWith101AndItsText) {
  auto backend = std::make_unique<FakeBackend>();
  backend->fail_init_notifications = "no bus";
  ShellParts parts;
  parts.backend = std::move(backend);
  parts.settings = {"https://portal.korvel.example/", "korvel.example"};
  parts.build_manifest = [] { return testing::test_manifest(); };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_shell(std::move(parts)), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "failed to run KORVEL desktop: notification: no bus\n");
}

TEST(Startup, AnEntropyFailureIsFatal) {
  ShellParts parts;
  parts.backend = std::make_unique<FakeBackend>();
  parts.build_manifest = [] { return testing::test_manifest(); };
  // An entropy source that returns -1 is enough for run_shell to fail with 101. Only the message
  // prefix is checked.
  parts.entropy = [](void*, std::size_t) { return -1; };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_shell(std::move(parts)), 101);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("failed to run KORVEL desktop: "),
            std::string::npos);
}

TEST(Startup, TheManifestIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  pthread_t builder_thread{};
  ShellParts parts;
  parts.backend = std::make_unique<FakeBackend>();
  // Records which thread runs the builder and that thread's stack size, using the glibc call
  // pthread_getattr_np.
  parts.build_manifest = [&] {
    builder_thread = pthread_self();
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return testing::test_manifest();
  };
  ASSERT_TRUE(build_shell_app(std::move(parts)));
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
  // 8 MiB is 8 × 1024 × 1024 = 8388608 bytes. The thread may be given more than that, but not
  // less.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

// Sanitizers map their own memory for every new thread, so the limit below would end them first.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
// Neither the GCC macros nor __has_feature are available, so the build is treated as unsanitized.
constexpr bool kSanitized = false;
#endif

// Prints the outcome and ends the process: 101 when the thread could not be created.
[[noreturn]] void build_the_manifest_with_no_room_for_a_stack() {
  // Below what the process maps already, so no new thread stack fits.
  const rlimit cap{1u << 20, RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &cap);
  // With the address space capped at 1u << 20 = 1 MiB, the builder thread cannot be created, so
  // the result holds an error.
  auto manifest = build_manifest_on_thread([] { return testing::test_manifest(); });
  std::fprintf(stderr, "%s\n", manifest ? "built" : manifest.error().message.c_str());
  // _Exit ends the process at once, without destructors or atexit handlers. The code is 0 when the
  // manifest was built and 101 when it was not.
  std::_Exit(manifest ? 0 : 101);
}

TEST(Startup, AManifestThreadThatCannotBeCreatedIsFatalWithTheSystemsReason) {
  if (kSanitized) GTEST_SKIP() << "the address-space limit would stop the sanitizer first";
  // In a fresh process: the C library keeps the stacks of ended threads for reuse, and a stack
  // already at hand needs no new mapping.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The "threadsafe" style runs the function in a newly started copy of the test binary. The
  // pattern requires exactly this one line on stderr.
  EXPECT_EXIT(build_the_manifest_with_no_room_for_a_stack(), ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$");
}

TEST(Startup, AManifestThatFailsEndsStartUpWithANotice) {
  ShellParts parts;
  parts.backend = std::make_unique<FakeBackend>();
  // A builder that throws stands in for a manifest that cannot be generated.
  parts.build_manifest = []() -> window_shell::AppManifest {
    throw std::runtime_error("bad pattern");
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_shell(std::move(parts)), 101);
  const std::string notice = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("generated application manifest failed"), std::string::npos);
  // The first newline is the last character, so the notice is exactly one line.
  EXPECT_EQ(notice.find('\n'), notice.size() - 1);  // one line
}

TEST(Startup, ASecondLaunchEndsWithZeroBeforeTheLoop) {
  // In the HandedOver role, building calls terminate with 0, and the backend never records "run".
  ShellApp shell({"https://portal.korvel.example/", "korvel.example"}, InstanceRole::HandedOver);
  EXPECT_EQ(shell.terminations, (std::vector<int>{0}));
  const auto log = shell.fake->log();
  EXPECT_EQ(std::find(log.begin(), log.end(), "run"), log.end());
}

TEST(Startup, WithoutAGuardTheApplicationStillRuns) {
  ::testing::internal::CaptureStderr();
  // The captured stderr is thrown away. Only the outcome matters: the app is built and terminate
  // is never called.
  ShellApp shell({"https://portal.korvel.example/", "korvel.example"}, InstanceRole::Unguarded);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shell.app);
  EXPECT_TRUE(shell.terminations.empty());
}

TEST(Startup, TheLoopEndsWithTheExitCodeOfTheTraysQuit) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* fake = backend.get();
  ShellParts parts;
  parts.backend = std::move(backend);
  parts.settings = {"https://portal.korvel.example/", "korvel.example"};
  parts.build_manifest = [] { return testing::test_manifest(); };
  // Queued before run_shell starts. The loop runs the tray's "quit", and its exit code 0 becomes
  // run_shell's result.
  fake->post_to_main([fake] { fake->choose_tray_item("quit"); });
  EXPECT_EQ(run_shell(std::move(parts)), 0);
}

}  // namespace
}  // namespace korvel::shell
