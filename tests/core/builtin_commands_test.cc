/*
 * Exercises the commands the shell registers itself, event listen and emit plus window operations,
 * through the fake backend. The fixture opens one window, main. Its close hook vetoes every close
 * and hides the window instead, so a close request leaves it in place. Listeners belong to a
 * document: listen must name one, and committing a new page drops the old document's listeners.
 * Window commands act on the calling window, and failures come back as rejected replies carrying
 * the backend's text.
 */
#include <gtest/gtest.h>

#include "support/test_app.h"

namespace korvel::window_shell {
namespace {

using Kind = RecordedReply::Kind;
using testing::build_test_app;

struct Fixture {
  testing::TestApp built = build_test_app([](Builder& builder) {
    builder.on_window_event([](const Window& window, WindowEvent& event) {
      event.veto_close();
      (void)window.hide();
    });
  });
  Fixture() {
    (void)built.app->create_window(testing::window_config("main", "https://korvel.example/"));
  }
  FakeBackend& fake() { return *built.fake; }
};

TEST(EventCommands, AListeningPageReceivesEmittedEventsUntilItStops) {
  Fixture f;
  // listen answers with the handler id the page supplied.
  EXPECT_EQ(f.fake()
                .call("plugin:event|listen", R"({"event":"ping","handler":7,"document":"d1"})")
                ->json_text,
            "7");
  f.fake().call("plugin:event|listen", R"({"event":"other","handler":8,"document":"d1"})");
  // Only the ping listener hears this emit; handler 8 waits on another event.
  EXPECT_EQ(
      f.fake().call("plugin:event|emit", R"({"event":"ping","payload":{"b":1,"a":"x"}})")->kind,
      Kind::Resolved);
  auto events = f.fake().snapshot().events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "main");
  EXPECT_EQ(events[0].second.event, "ping");
  EXPECT_EQ(events[0].second.handler_ids, (std::vector<std::uint64_t>{7}));
  // Compared as parsed JSON, so the key order of the delivered payload does not matter.
  EXPECT_EQ(Json::parse(events[0].second.payload_json), Json::parse(R"({"a":"x","b":1})"));

  // unlisten names the listener by the handler id that listen was given.
  f.fake().call("plugin:event|unlisten", R"({"event":"ping","eventId":7,"document":"d1"})");
  f.fake().call("plugin:event|emit", R"({"event":"ping"})");
  EXPECT_EQ(f.fake().snapshot().events.size(), 1u);
}

TEST(EventCommands, ANewDocumentTakesItsListenersAlong) {
  Fixture f;
  f.fake().call("plugin:event|listen", R"({"event":"ping","handler":1,"document":"d1"})");
  // Committing a new page in main drops d1's listener, so the later emit reaches no one.
  f.fake().commit_page("main");
  (void)f.built.app->emit("ping", nullptr);
  EXPECT_TRUE(f.fake().snapshot().events.empty());
}

TEST(EventCommands, EmitToReachesOnlyItsTarget) {
  Fixture f;
  f.fake().call("plugin:event|listen", R"({"event":"ping","handler":1,"document":"d1"})");
  // A target that is a plain string does not match main, so nothing is delivered even though main
  // listens.
  f.fake().call("plugin:event|emit_to", R"({"target":"elsewhere","event":"ping"})");
  EXPECT_TRUE(f.fake().snapshot().events.empty());
  f.fake().call("plugin:event|emit_to",
                R"({"target":{"kind":"Window","label":"main"},"event":"ping"})");
  EXPECT_EQ(f.fake().snapshot().events.size(), 1u);
}

TEST(EventCommands, BadNamesAndIdsAreRejected) {
  Fixture f;
  const std::string long_token(65, 'a');
  // The refused forms are: a missing or empty event, a space in a name, a negative or string
  // handler, and a document that is missing, empty, spaced, numeric or 65 characters long.
  for (const std::string& args : std::vector<std::string>{
           R"({"handler":1,"document":"d1"})",
           R"({"event":"a b","handler":1,"document":"d1"})",
           R"({"event":"","handler":1,"document":"d1"})",
           R"({"event":"ok","handler":-1,"document":"d1"})",
           R"({"event":"ok","handler":"1","document":"d1"})",
           // Every listen names the document it comes from.
           R"({"event":"ok","handler":1})",
           R"({"event":"ok","handler":1,"document":""})",
           R"({"event":"ok","handler":1,"document":"a b"})",
           R"({"event":"ok","handler":1,"document":7})",
           R"({"event":"ok","handler":1,"document":")" + long_token + R"("})",
       }) {
    EXPECT_EQ(f.fake().call("plugin:event|listen", args)->kind, Kind::Rejected) << args;
  }
  // unlisten without a document is refused too.
  EXPECT_EQ(f.fake().call("plugin:event|unlisten", R"({"event":"ok","eventId":1})")->kind,
            Kind::Rejected);
}

TEST(EventCommands, EventsEmittedFromAWorkerAreDeliveredOnTheMainThread) {
  Fixture f;
  f.fake().call("plugin:event|listen", R"({"event":"ping","handler":1,"document":"d1"})");
  std::thread([&] { (void)f.built.app->emit("ping", 1); }).join();
  // Nothing is delivered until pump runs the queued emit on the main thread.
  EXPECT_TRUE(f.fake().snapshot().events.empty());
  f.fake().pump();
  EXPECT_EQ(f.fake().snapshot().events.size(), 1u);
}

TEST(WindowCommands, ActOnTheCallingWindowWhateverTheArgumentsName) {
  Fixture f;
  const struct {
    const char* command;
    const char* expected_op;
  } cases[] = {
      {"plugin:window|minimize", "op main Minimize"},
      {"plugin:window|toggle_maximize", "op main ToggleMaximize"},
      {"plugin:window|internal_toggle_maximize", "op main ToggleMaximize"},
      {"plugin:window|start_dragging", "op main StartDragging"},
  };
  for (const auto& c : cases) {
    // The label in the arguments is ignored, and the operation lands on main, the caller.
    EXPECT_EQ(f.fake().call(c.command, R"({"label":"other"})")->kind, Kind::Resolved);
    EXPECT_EQ(f.fake().log().back(), c.expected_op) << c.command;
  }
}

TEST(WindowCommands, CloseGoesThroughTheHooksAndHides) {
  Fixture f;
  EXPECT_EQ(f.fake().call("plugin:window|close", "{}")->kind, Kind::Resolved);
  const auto log = f.fake().log();
  // Close asks through the hooks first; the fixture's hook vetoes and hides, so Hide is logged
  // last and main still exists.
  EXPECT_EQ(log[log.size() - 2], "op main RequestClose");
  EXPECT_EQ(log.back(), "op main Hide");
  EXPECT_TRUE(f.built.app->get_window("main"));
}

TEST(WindowCommands, QueriesAnswerJson) {
  Fixture f;
  EXPECT_EQ(f.fake().call("plugin:window|title", "{}")->json_text, "\"fake title\"");
  EXPECT_EQ(f.fake().call("plugin:window|get_all_windows", "{}")->json_text, R"(["main"])");
  // No answer exists here for the phone-only names, so both are rejected.
  EXPECT_EQ(f.fake().call("plugin:window|activity_name", "{}")->kind, Kind::Rejected);
  EXPECT_EQ(f.fake().call("plugin:window|scene_identifier", "{}")->kind, Kind::Rejected);
}

// The backend is asked only the queries it owns; the window list and the phone-only names are
// the core's to answer, whatever backend runs.
TEST(WindowCommands, TheBackendAnswersOnlyWindowQueries) {
  Fixture f;
  f.fake().call("plugin:window|inner_size", "{}");
  EXPECT_EQ(f.fake().log().back(), "query main inner_size");
  const std::size_t asked = f.fake().log().size();
  for (const char* command : {"plugin:window|get_all_windows", "plugin:window|activity_name",
                              "plugin:window|scene_identifier"}) {
    f.fake().call(command, "{}");
  }
  // The log length is unchanged, so these three queries never reached the backend.
  EXPECT_EQ(f.fake().log().size(), asked);
}

TEST(WindowCommands, AFailingOperationRejectsWithItsText) {
  Fixture f;
  // Makes the fake fail Minimize with this text, which the reply carries as a JSON string.
  f.fake().failing_ops[WindowOp::Minimize] = "no window manager";
  const auto reply = f.fake().call("plugin:window|minimize", "{}");
  EXPECT_EQ(reply->kind, Kind::Rejected);
  EXPECT_EQ(reply->json_text, "\"no window manager\"");
}

}  // namespace
}  // namespace korvel::window_shell
