#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "manifest/identity.h"
#include "shell/notifications.h"
#include "shell/shell_app_fixture.h"
#include "window_shell/plugins/notification_plugin.h"

namespace korvel::shell {
namespace {

using testing::ShellApp;
using window_shell::Json;
using window_shell::NotificationAction;
using window_shell::NotificationRecord;
using Kind = window_shell::RecordedReply::Kind;

std::string notify_args(const std::string& link) {
  return Json{{"title", "t"}, {"body", "b"}, {"link", link}}.dump();
}

struct Fixture {
  // Declared before the shell: its runtime still runs listeners while it is destroyed.
  std::mutex mutex;
  std::condition_variable changed;
  int handled = 0;
  ShellApp shell;

  Fixture() {
    shell.ready();
    // Added after the shell's own listener, and listeners run in order: once this one has seen
    // an action, the shell's listener is done with it.
    shell.app->plugin<window_shell::NotificationPlugin>()->on_action([this](const auto&) {
      {
        std::lock_guard lock(mutex);
        ++handled;
      }
      changed.notify_all();
    });
  }
  window_shell::FakeBackend& fake() { return *shell.fake; }
  std::size_t stored() {
    std::size_t count = 0;
    notification_links_state(*shell.app).hold([&](auto& links) { count = links.size(); });
    return count;
  }
  int handled_so_far() {
    std::lock_guard lock(mutex);
    return handled;
  }
  // Waits until the listeners have handled `count` actions, then runs on the main thread what
  // they left there (window operations, event deliveries).
  void await_handled(int count) {
    std::unique_lock lock(mutex);
    const bool done =
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return handled >= count; });
    lock.unlock();
    ASSERT_TRUE(done) << "the listeners handled " << handled_so_far() << " of " << count;
    fake().pump();
  }
  void act(const NotificationAction& action) {
    const int before = handled_so_far();
    fake().report_notification_action(action);
    await_handled(before + 1);
  }
  void click(std::int32_t id, std::map<std::string, Json> extra = {}) {
    act({"tap", NotificationRecord{id, std::move(extra)}});
  }
  // Shows a notification through the bridge and returns the id it was given.
  std::int32_t notify(const std::string& link) {
    EXPECT_EQ(fake().call("desktop_notify", notify_args(link))->kind, Kind::Resolved);
    return fake().snapshot().notifications.back().id;
  }
  std::vector<std::pair<std::string, window_shell::EventDelivery>> events() {
    return fake().snapshot().events;
  }
  void listen() {
    fake().call("plugin:event|listen",
                R"({"event":"desktop-notification-activated","handler":1,"document":"d1"})");
  }
};

TEST(NotificationIds, StartAt10000AndWrapAroundWithoutACheck) {
  const struct {
    std::uint32_t first;
    std::int32_t taken[2];
  } cases[] = {
      {NotificationIdCounter::kFirstId, {10000, 10001}},
      {0x7fffffffu,
       {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}},
      {0xffffffffu, {-1, 0}},
  };
  for (const auto& c : cases) {
    NotificationIdCounter ids(c.first);
    EXPECT_EQ(ids.take(), c.taken[0]) << c.first;
    EXPECT_EQ(ids.take(), c.taken[1]) << c.first;
  }
  EXPECT_EQ(NotificationIdCounter().take(), 10000);
}

TEST(DesktopNotify, EachCallTakesTheNextIdAndARejectedCallTakesNone) {
  Fixture f;
  const std::int32_t first = f.notify("/a");
  EXPECT_EQ(f.fake().call("desktop_notify", R"({"title":"t","body":"b"})")->kind, Kind::Rejected);
  EXPECT_EQ(f.notify("/b"), first + 1);
  const auto shown = f.fake().snapshot().notifications;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].title, "t");
  EXPECT_EQ(shown[1].body, "b");
  EXPECT_EQ(shown[1].extra.at("link"), Json("/b"));
}

TEST(DesktopNotify, TheComponentIsGivenTheShellsWordingAndIdentity) {
  Fixture f;
  const auto settings = f.fake().snapshot().notification_settings;
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->app_id, "com.korvel.desktop");
  EXPECT_EQ(settings->open_label, "打开");
  EXPECT_EQ(settings->extra_prefix, "x-korvel-");
}

// The desktop answers some time later: until then the call stays pending and every other call
// is answered at once; then the call settles with the desktop's outcome.
TEST(DesktopNotify, TheCallWaitsForTheDesktopWhileOtherCallsAreAnswered) {
  const struct {
    window_shell::Status outcome;
    Kind kind;
    const char* answer;
  } cases[] = {
      {window_shell::Status{}, Kind::Resolved, "null"},
      {window_shell::make_error("Timeout was reached"), Kind::Rejected, "\"Timeout was reached\""},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.fake().hold_notifications = true;
    const auto notify = f.fake().call("desktop_notify", notify_args("/later"));
    const auto version = f.fake().call("desktop_version", "{}");
    EXPECT_EQ(version->kind, Kind::Resolved);
    EXPECT_EQ(notify->kind, Kind::Pending);
    EXPECT_EQ(f.stored(), 1u) << "the link is stored before the desktop answers";
    EXPECT_EQ(f.fake().finish_held_notifications(c.outcome), 1u);
    f.fake().pump();
    EXPECT_EQ(notify->kind, c.kind);
    EXPECT_EQ(notify->json_text, c.answer);
    EXPECT_EQ(notify->answers, 1);
  }
}

TEST(DesktopNotify, ArgumentErrorsNameTheFirstArgumentThatCannotBeRead) {
  Fixture f;
  const struct {
    const char* args;
    const char* text;
  } cases[] = {
      {R"({"title":"t","body":"b"})",
       "invalid args `link` for command `desktop_notify`: command desktop_notify missing "
       "required key link"},
      {R"({"title":5,"link":"x"})",
       "invalid args `title` for command `desktop_notify`: invalid type: integer `5`, expected "
       "a string"},
      {R"({"title":"t","body":null,"link":"x"})",
       "invalid args `body` for command `desktop_notify`: invalid type: null, expected a string"},
      {R"({})",
       "invalid args `title` for command `desktop_notify`: command desktop_notify missing "
       "required key title"},
  };
  for (const auto& c : cases) {
    const auto reply = f.fake().call("desktop_notify", c.args);
    EXPECT_EQ(reply->kind, Kind::Rejected);
    EXPECT_EQ(reply->json_text, Json(c.text).dump());
  }
  EXPECT_TRUE(f.fake().snapshot().notifications.empty());
  EXPECT_EQ(f.stored(), 0u);
}

TEST(DesktopNotify, AFailureToShowRejectsWithTheComponentsTextAndKeepsTheLink) {
  Fixture f;
  f.fake().fail_show_notification = "org.freedesktop.Notifications was not provided";
  const auto reply = f.fake().call("desktop_notify", notify_args("/kept"));
  EXPECT_EQ(reply->json_text, "\"org.freedesktop.Notifications was not provided\"");
  EXPECT_EQ(f.stored(), 1u);
}

TEST(DesktopNotify, TheMapIsEmptiedWhenItHoldsMoreThan200) {
  Fixture f;
  for (int i = 0; i < 201; ++i) f.fake().call("desktop_notify", notify_args("/n"));
  EXPECT_EQ(f.stored(), 201u);
  f.fake().call("desktop_notify", notify_args("/n"));
  EXPECT_EQ(f.stored(), 1u);
}

TEST(DesktopNotify, ABrokenLockStoresNothingButStillShows) {
  Fixture f;
  EXPECT_THROW(notification_links_state(*f.shell.app).hold([](auto&) {
    throw std::runtime_error("holder failed");
  }),
               std::runtime_error);
  const std::int32_t id = f.notify("/x");
  EXPECT_EQ(f.fake().snapshot().notifications.size(), 1u);
  EXPECT_FALSE(notification_links_state(*f.shell.app).hold([](auto&) {}));
  // A click whose link is in the notification itself still works; one that needs the map not.
  f.listen();
  f.click(id);
  EXPECT_TRUE(f.events().empty());
  f.click(id, {{"link", Json("/x")}});
  EXPECT_EQ(f.events().size(), 1u);
}

TEST(Click, ALinkInTheExtraDataIsUsedAndTheMapKeepsItsEntry) {
  Fixture f;
  f.listen();
  const std::int32_t id = f.notify("/stored");
  const std::size_t start = f.fake().log().size();
  f.click(id, {{"link", Json("/from-extra")}});
  const auto log = f.fake().log();
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(start), log.end()),
            (std::vector<std::string>{"op main Show", "op main Unminimize", "op main SetFocus",
                                      "event main desktop-notification-activated"}));
  EXPECT_EQ(f.events().at(0).second.payload_json, "\"/from-extra\"");
  EXPECT_EQ(f.stored(), 1u);
}

TEST(Click, ALinkFromTheMapIsTakenOutSoASecondReportDoesNothing) {
  Fixture f;
  f.listen();
  const std::int32_t id = f.notify("/from-map");
  f.click(id, {{"link", Json(42)}});  // not a string: the map decides
  ASSERT_EQ(f.events().size(), 1u);
  EXPECT_EQ(f.events().at(0).second.payload_json, "\"/from-map\"");
  EXPECT_EQ(f.stored(), 0u);
  f.click(id);
  EXPECT_EQ(f.events().size(), 1u);
}

TEST(Click, LinksReachThePageUnchanged) {
  Fixture f;
  f.listen();
  const std::string links[] = {"", "/a?b=\"q\"&c=\\d", "/通知/详情?id=1#x", "\n\t\u2028"};
  for (const auto& link : links) {
    f.click(1, {{"link", Json(link)}});
    EXPECT_EQ(Json::parse(f.events().back().second.payload_json), Json(link));
  }
}

TEST(Click, DismissalsOtherActionsAndUnknownIdsChangeNothing) {
  Fixture f;
  f.listen();
  const std::int32_t id = f.notify("/x");
  const std::size_t start = f.fake().log().size();
  const NotificationAction actions[] = {
      {"dismissed", NotificationRecord{id, {}}},
      {"Tap", NotificationRecord{id, {}}},
      {"tap", std::nullopt},
      {"tap", NotificationRecord{id + 1, {}}},
  };
  for (const auto& action : actions) f.act(action);
  EXPECT_EQ(f.fake().log().size(), start);
  EXPECT_EQ(f.stored(), 1u);
}

// The backend reports clicks on the main thread; the listener runs on the runtime's workers,
// so it takes links out of the map while the main thread goes on storing new ones.
TEST(Click, ClicksHandledOffTheMainThreadWhilePagesNotifyAllFindTheirLinks) {
  Fixture f;
  f.listen();
  constexpr int kCalls = 150;  // stays under the size at which the map is emptied
  std::set<std::string> sent;
  for (int i = 0; i < kCalls; ++i) {
    std::string link(1, '/');  // appended: GCC 12 -O3 warns falsely on "/" + std::string
    link += std::to_string(i);
    sent.insert(link);
    f.fake().report_notification_action({"tap", NotificationRecord{f.notify(link), {}}});
    f.fake().pump();
  }
  f.await_handled(kCalls);
  // Every click found its notification's link: each link came back once, none is left.
  std::multiset<std::string> received;
  for (const auto& [webview, delivery] : f.events()) {
    received.insert(Json::parse(delivery.payload_json).get<std::string>());
  }
  EXPECT_EQ(received, std::multiset<std::string>(sent.begin(), sent.end()));
  EXPECT_EQ(f.stored(), 0u);
}

TEST(Click, ABlockingListenerHoldsUpNeitherTheMainThreadNorTheBridge) {
  // Declared before the shell, whose runtime may still be finishing the listener at the end.
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool entered = false;
  bool open = false;
  bool on_main_thread = true;
  Fixture f;
  f.shell.app->plugin<window_shell::NotificationPlugin>()->on_action([&](const auto&) {
    std::unique_lock lock(gate_mutex);
    on_main_thread = f.fake().is_main_thread();
    entered = true;
    gate_changed.notify_all();
    // Bounded, so that a listener run on the main thread fails the test instead of hanging it.
    gate_changed.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
  });
  f.fake().report_notification_action({"tap", NotificationRecord{1, {}}});
  {
    std::unique_lock lock(gate_mutex);
    ASSERT_TRUE(gate_changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }));
  }
  // The listener is blocked now, and the main thread still answers.
  EXPECT_EQ(f.fake().call("desktop_version", "{}")->kind, Kind::Resolved);
  {
    std::lock_guard lock(gate_mutex);
    open = true;
    EXPECT_FALSE(on_main_thread);
  }
  gate_changed.notify_all();
}

TEST(DesktopVersion, AnswersTheBuiltVersionWhateverItsArguments) {
  Fixture f;
  const std::string version = "\"" + std::string(manifest::kVersion) + "\"";
  EXPECT_EQ(f.fake().call("desktop_version", "{}")->json_text, version);
  EXPECT_EQ(f.fake().call("desktop_version", R"({"x":[1,2]})")->json_text, version);
}

TEST(InstallDesktopUpdate, ReturnsAtOnceAndAnswersWhenItsTaskEnds) {
  Fixture f;
  const auto reply =
      f.fake().call("install_desktop_update", R"({"url":"http://korvel.example/x","sha256":"0"})");
  EXPECT_EQ(reply->kind, Kind::Pending);
  for (int i = 0; i < 500 && reply->kind == Kind::Pending; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.fake().pump();
  }
  EXPECT_EQ(reply->json_text, "\"更新地址不合法\"");
}

}  // namespace
}  // namespace korvel::shell
