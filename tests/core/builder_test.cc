/*
 * Tests how the builder assembles an app: drawing the invoke key, initialising plugins, passing
 * settings to the backend, running setup and holding managed state. Plugins start in the order
 * they were added, and build stops at the first one that fails. The window tests use the fake
 * backend's request_close, log and pump. They show that close hooks can veto a close, that
 * addresses are normalised and that operations from other threads wait for the main thread.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "support/test_app.h"
#include "window_shell/invoke_key.h"

namespace korvel::window_shell {
namespace {

using testing::build_test_app;

// Appends its name to a shared list when initialised, so a test can read the order; with fail set
// it records first and then returns an error.
class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>& order, bool fail = false)
      : name_(std::move(name)), order_(order), fail_(fail) {}
  std::string_view name() const override { return name_; }
  Status initialize(App&) override {
    order_.push_back(name_);
    if (fail_) return make_error("cannot start");
    return {};
  }

 private:
  std::string name_;
  std::vector<std::string>& order_;
  bool fail_;
};

// Twenty Z85 characters encode 16 bytes, as Z85 turns each 4 bytes into 5 characters from the
// alphabet checked below.
TEST(InvokeKey, IsTwentyCharactersOfZ85FromTheEntropySource) {
  const auto key = draw_invoke_key(system_entropy());
  ASSERT_TRUE(key);
  EXPECT_EQ(key.value().size(), 20u);
  EXPECT_EQ(key.value().find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP"
                                          "QRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"),
            std::string::npos);
  // Two draws differ, so the key is drawn afresh each time.
  EXPECT_NE(draw_invoke_key(system_entropy()).value(), key.value());
}

TEST(InvokeKey, AnEntropyFailureFailsTheBuilder) {
  // An entropy source that always fails, setting errno to EIO and returning -1.
  auto failing = [](void*, std::size_t) {
    errno = EIO;
    return -1;
  };
  EXPECT_FALSE(Builder::create(std::make_unique<FakeBackend>(), failing));
}

TEST(Builder, InitialisesPluginsInOrderAndStopsAtAFailure) {
  std::vector<std::string> order;
  auto built = build_test_app([&](Builder& builder) {
    builder.plugin(std::make_unique<RecordingPlugin>("first", order))
        .plugin(std::make_unique<RecordingPlugin>("second", order))
        .plugin(std::make_unique<RecordingPlugin>("third", order));
  });
  ASSERT_TRUE(built.app);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));

  order.clear();
  auto backend = std::make_unique<FakeBackend>();
  auto builder = Builder::create(std::move(backend));
  builder.value()
      .plugin(std::make_unique<RecordingPlugin>("first", order, /*fail=*/true))
      .plugin(std::make_unique<RecordingPlugin>("second", order));
  auto app = std::move(builder.value()).build(testing::test_manifest());
  ASSERT_FALSE(app);
  // The error is prefixed with the failing plugin's name, and the second plugin never starts.
  EXPECT_EQ(app.error().message, "first: cannot start");
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
}

TEST(Builder, HandsTheKeyAndPageScriptsToTheBackend) {
  auto built = build_test_app();
  const auto settings = built.fake->snapshot().settings;
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->invoke_key, built.app->invoke_key());
  EXPECT_EQ(settings->app_id, "com.korvel.desktop");
  EXPECT_EQ(settings->page_scripts.size(), 2u);
}

TEST(Setup, RunsOnceOnTheReadyEvent) {
  int runs = 0;
  auto built = build_test_app([&](Builder& builder) {
    builder.setup([&](App&) {
      ++runs;
      return Status{};
    });
  });
  EXPECT_EQ(runs, 0);
  // A second ready event must not run setup again.
  built.fake->client().on_ready();
  built.fake->client().on_ready();
  EXPECT_EQ(runs, 1);
}

TEST(Setup, AFailureIsReportedAndEndsTheLoopWith101) {
  auto built = build_test_app([](Builder& builder) {
    builder.setup([](App&) { return Status(make_error("no portal")); });
  });
  ::testing::internal::CaptureStderr();
  // run writes the setup error to stderr and returns 101.
  const int code = built.app->run();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: no portal\n");
  EXPECT_EQ(code, 101);
}

TEST(ManagedState, KeepsTheFirstValueOfEachType) {
  ManagedState state;
  EXPECT_TRUE(state.manage(1));
  // A second value of a type already held is refused, and the first value is kept.
  EXPECT_FALSE(state.manage(2));
  EXPECT_TRUE(state.manage(std::string("text")));
  EXPECT_EQ(state.get<int>(), 1);
  EXPECT_EQ(state.get<std::string>(), "text");
  EXPECT_EQ(state.try_get<double>(), nullptr);
}

TEST(ManagedStateDeathTest, AskingForAnAbsentTypeStopsWithItsName) {
  ManagedState state;
  // get on an absent type ends the process with a message naming that type, while try_get returns
  // null instead.
  EXPECT_DEATH(state.get<std::vector<int>>(), "state not managed for type std::vector<int");
}

TEST(WindowEvents, AVetoKeepsTheWindowAndEveryHookSeesTheRequest) {
  std::vector<std::string> seen;
  auto built = build_test_app([&](Builder& builder) {
    builder.on_window_event([&](const Window& window, WindowEvent& event) {
      seen.push_back(window.label());
      event.veto_close();
    });
  });
  ASSERT_TRUE(built.app->create_window(testing::window_config("main", "https://korvel.example/")));
  // request_close returns true when the window survives the request, here because the hook vetoed
  // it.
  EXPECT_TRUE(built.fake->request_close("main"));
  EXPECT_TRUE(built.app->get_window("main"));
  EXPECT_EQ(seen, (std::vector<std::string>{"main"}));
}

TEST(WindowEvents, WithoutAVetoTheWindowCloses) {
  auto built = build_test_app();
  ASSERT_TRUE(built.app->create_window(testing::window_config("main", "https://korvel.example/")));
  EXPECT_FALSE(built.fake->request_close("main"));
  EXPECT_FALSE(built.app->get_window("main"));
}

TEST(Windows, ALabelIsUsedOnceAndTheAddressMustParse) {
  auto built = build_test_app();
  // The scheme and host are lowercased and an empty path becomes /.
  ASSERT_TRUE(built.app->create_window(testing::window_config("main", "HTTPS://Korvel.Example")));
  EXPECT_EQ(built.fake->snapshot().windows.at(0).url, "https://korvel.example/");
  // A reused label and an unparsable address both fail.
  EXPECT_FALSE(built.app->create_window(testing::window_config("main", "https://korvel.example/")));
  EXPECT_FALSE(built.app->create_window(testing::window_config("other", "not a url")));
}

TEST(Windows, OperationsFromOtherThreadsRunOnTheMainThread) {
  auto built = build_test_app();
  ASSERT_TRUE(built.app->create_window(testing::window_config("main", "https://korvel.example/")));
  // show from another thread is queued, so the log still ends with the window's creation until
  // pump runs it.
  std::thread([&] { (void)built.app->get_window("main")->show(); }).join();
  EXPECT_EQ(built.fake->log().back(), "create_window main");
  built.fake->pump();
  EXPECT_EQ(built.fake->log().back(), "op main Show");
}

}  // namespace
}  // namespace korvel::window_shell
