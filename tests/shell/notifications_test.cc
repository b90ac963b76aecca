#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/notifications.h"
#include "shell/shell_app_fixture.h"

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
  ShellApp shell;
  Fixture() { shell.ready(); }
  window_shell::FakeBackend& fake() { return *shell.fake; }
  std::size_t stored() {
    std::size_t count = 0;
    notification_links_state(*shell.app).hold([&](auto& links) { count = links.size(); });
    return count;
  }
  void click(std::int32_t id, std::map<std::string, Json> extra = {}) {
    fake().report_notification_action({"tap", NotificationRecord{id, std::move(extra)}});
    fake().pump();
  }
  std::vector<std::pair<std::string, window_shell::EventDelivery>> events() {
    return fake().snapshot().events;
  }
  void listen() {
    fake().call("plugin:event|listen",
                R"({"event":"desktop-notification-activated","handler":1,"document":"d1"})");
  }
};

TEST(DesktopNotify, IdsStartAt10000AndARejectedCallUsesNone) {
  Fixture f;
  EXPECT_EQ(f.fake().call("desktop_notify", notify_args("/a"))->json_text, "null");
  EXPECT_EQ(f.fake().call("desktop_notify", R"({"title":"t","body":"b"})")->kind, Kind::Rejected);
  f.fake().call("desktop_notify", notify_args("/b"));
  const auto shown = f.fake().snapshot().notifications;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, 10000);
  EXPECT_EQ(shown[1].id, 10001);
  EXPECT_EQ(shown[1].title, "t");
  EXPECT_EQ(shown[1].body, "b");
  EXPECT_EQ(shown[1].extra.at("link"), Json("/b"));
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
  EXPECT_EQ(f.fake().call("desktop_notify", notify_args("/x"))->kind, Kind::Resolved);
  EXPECT_EQ(f.fake().snapshot().notifications.size(), 1u);
  EXPECT_FALSE(notification_links_state(*f.shell.app).hold([](auto&) {}));
  // A click whose link is in the notification itself still works; one that needs the map not.
  f.listen();
  f.click(10000);
  EXPECT_TRUE(f.events().empty());
  f.click(10000, {{"link", Json("/x")}});
  EXPECT_EQ(f.events().size(), 1u);
}

TEST(Click, ALinkInTheExtraDataIsUsedAndTheMapKeepsItsEntry) {
  Fixture f;
  f.listen();
  f.fake().call("desktop_notify", notify_args("/stored"));
  const std::size_t start = f.fake().log().size();
  f.click(10000, {{"link", Json("/from-extra")}});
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
  f.fake().call("desktop_notify", notify_args("/from-map"));
  f.click(10000, {{"link", Json(42)}});  // not a string: the map decides
  EXPECT_EQ(f.events().at(0).second.payload_json, "\"/from-map\"");
  EXPECT_EQ(f.stored(), 0u);
  f.click(10000);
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
  f.fake().call("desktop_notify", notify_args("/x"));
  const std::size_t start = f.fake().log().size();
  f.fake().report_notification_action({"dismissed", NotificationRecord{10000, {}}});
  f.fake().report_notification_action({"Tap", NotificationRecord{10000, {}}});
  f.fake().report_notification_action({"tap", std::nullopt});
  f.click(99);
  f.fake().pump();
  EXPECT_EQ(f.fake().log().size(), start);
  EXPECT_EQ(f.stored(), 1u);
}

TEST(Click, ClicksFromOtherThreadsWhilePagesNotifyLoseNothing) {
  Fixture f;
  f.listen();
  constexpr int kCalls = 150;  // stays under the size at which the map is emptied
  std::vector<std::thread> clickers;
  for (int t = 0; t < 4; ++t) {
    clickers.emplace_back([&, t] {
      for (int i = t; i < kCalls; i += 4) {
        f.fake().report_notification_action({"tap", NotificationRecord{10000 + i, {}}});
      }
    });
  }
  for (int i = 0; i < kCalls; ++i) {
    f.fake().call("desktop_notify", notify_args("/" + std::to_string(i)));
  }
  for (auto& clicker : clickers) clicker.join();
  f.fake().pump();
  // Each id was clicked once: either after its notification (its link came back to the page)
  // or before it (its link is still stored). Nothing is lost and nothing comes back twice.
  EXPECT_EQ(f.events().size() + f.stored(), static_cast<std::size_t>(kCalls));
}

TEST(DesktopVersion, Answers116WhateverItsArguments) {
  Fixture f;
  EXPECT_EQ(f.fake().call("desktop_version", "{}")->json_text, "\"1.1.6\"");
  EXPECT_EQ(f.fake().call("desktop_version", R"({"x":[1,2]})")->json_text, "\"1.1.6\"");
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
