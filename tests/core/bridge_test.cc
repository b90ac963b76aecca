/*
 * Drives invoke calls through the fake backend and checks the order in which a call is screened.
 * The per-launch key is checked first, then the grant table keyed by command, origin and window.
 * After that come handler lookup, argument parsing and the depth limit. Each call yields a
 * recorded reply whose kind, JSON text and answer count show what reached the page. Answers from
 * worker threads wait until the fake's pump runs them on the main thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/test_app.h"

namespace korvel::window_shell {
namespace {

using Kind = RecordedReply::Kind;
using testing::build_test_app;

TEST(Bridge, ACallWithoutThisRunsKeyIsDroppedBeforeAnyCheck) {
  bool handler_ran = false;
  auto built = build_test_app([&](Builder& builder) {
    builder.invoke_handler([&](Invocation&) { return handler_ran = true; });
  });
  for (const std::string& key : std::vector<std::string>{"", "wrong", std::string(20, 'x')}) {
    // The fifth argument replaces the launch key; an empty key, a wrong one and a wrong one of key
    // length are each dropped, and each still counts as one answer.
    const auto reply =
        built.fake->call("desktop_version", "{}", "https://korvel.example", "main", key);
    EXPECT_EQ(reply->kind, Kind::Dropped) << key;
    EXPECT_EQ(reply->answers, 1);
  }
  EXPECT_FALSE(handler_ran);
}

TEST(Bridge, TheGrantTableRefusesBeforeAnyHandlerIsLookedUp) {
  bool handler_ran = false;
  auto built = build_test_app([&](Builder& builder) {
    builder.invoke_handler([&](Invocation&) { return handler_ran = true; });
  });
  struct Case {
    const char* command;
    const char* origin;
    const char* window;
  };
  // Each case breaks one part of the grant: the scheme, the host, an opaque origin, the case of
  // the window label, an unknown command, or a command that is not granted.
  const Case refused[] = {
      {"desktop_version", "http://korvel.example", "main"},
      {"desktop_version", "https://other.test", "main"},
      {"desktop_version", "null", "main"},
      {"desktop_version", "https://korvel.example", "Main"},
      {"no_such_command", "https://korvel.example", "main"},
      {"plugin:window|set_title", "https://korvel.example", "main"},
  };
  for (const Case& c : refused) {
    const auto reply = built.fake->call(c.command, "{}", c.origin, c.window);
    EXPECT_EQ(reply->kind, Kind::Rejected) << c.command << " " << c.origin;
    // The refusal names only the command, whichever part of the grant failed.
    EXPECT_EQ(reply->json_text,
              Json("Command " + std::string(c.command) + " not allowed by ACL").dump());
  }
  EXPECT_FALSE(handler_ran);
}

TEST(Bridge, ARefusedKeyThatIsNotUtf8StillGetsAJsonRefusal) {
  auto built = build_test_app();
  // \xff\xfe are not valid UTF-8; the refusal must still parse as JSON, with each bad byte
  // replaced by U+FFFD.
  const auto reply = built.fake->call("desktop_\xff\xfe", "{}");
  EXPECT_EQ(reply->kind, Kind::Rejected);
  const Json text = Json::parse(reply->json_text);  // well-formed JSON, bad bytes replaced
  EXPECT_EQ(text.get<std::string>(), "Command desktop_\uFFFD\uFFFD not allowed by ACL");
}

TEST(Bridge, AGrantedKeyThatNoHandlerTakesIsNotFound) {
  auto built = build_test_app();  // the default handler takes nothing
  const auto reply = built.fake->call("desktop_version", "{}");
  EXPECT_EQ(reply->kind, Kind::Rejected);
  EXPECT_EQ(reply->json_text, "\"Command desktop_version not found\"");
}

TEST(Bridge, ArgumentsMustBeAJsonObject) {
  auto built = build_test_app([](Builder& builder) {
    builder.invoke_handler([](Invocation& call) {
      call.responder.resolve(call.args);
      return true;
    });
  });
  // An empty argument text is read as an empty object.
  EXPECT_EQ(built.fake->call("desktop_version", "")->json_text, "{}");
  EXPECT_EQ(built.fake->call("desktop_version", R"({"b":1,"a":2})")->kind, Kind::Resolved);
  // An array, a string, an unclosed object and a non-UTF-8 byte are all refused.
  for (const char* bad : {"[1]", "\"text\"", "{", "\xff"}) {
    EXPECT_EQ(built.fake->call("desktop_version", bad)->kind, Kind::Rejected) << bad;
  }
}

TEST(Bridge, ArgumentsNestedDeeperThan512LevelsAreRefusedBeforeAnyHandler) {
  auto built = build_test_app();
  (void)built.app->create_window(testing::window_config("main", "https://korvel.example/"));
  built.fake->call("plugin:event|listen", R"({"event":"deep","handler":1,"document":"d1"})");
  // The brackets inside the text string must not count toward depth. 510 arrays inside the outer
  // object make 511 levels, just under the limit.
  auto nested = [](int levels, const std::string& tail) {
    return R"({"event":"deep","text":"[[[{{\"","payload":)" + std::string(levels, '[') + tail +
           std::string(levels, ']') + "}";
  };
  EXPECT_EQ(built.fake->call("plugin:event|emit", nested(510, ""))->kind, Kind::Resolved);
  // 100,000 levels would crash the writer of the event's payload; the call is refused instead.
  const auto deep = built.fake->call("plugin:event|emit", nested(100000, ""));
  EXPECT_EQ(deep->kind, Kind::Rejected);
  // Only the 510-level emit reached the listener.
  EXPECT_EQ(built.fake->snapshot().events.size(), 1u);
}

TEST(Bridge, AnAnswerFromAWorkerReachesThePageOnceOnTheMainThread) {
  auto built = build_test_app([](Builder& builder) {
    builder.invoke_handler([](Invocation& call) {
      // The worker answers twice; only the first answer may reach the page.
      std::thread([responder = call.responder] {
        responder.resolve("first");
        responder.reject("second");
      }).join();
      return true;
    });
  });
  const auto reply = built.fake->call("desktop_version", "{}");
  EXPECT_EQ(reply->kind, Kind::Pending);
  // The answer stays queued until pump runs it on the main thread.
  built.fake->pump();
  EXPECT_EQ(reply->kind, Kind::Resolved);
  EXPECT_EQ(reply->json_text, "\"first\"");
  EXPECT_EQ(reply->answers, 1);
  EXPECT_TRUE(reply->answered_on_main_thread);
}

TEST(Bridge, ACallThatNobodyAnswersIsRejectedNotLeftPending) {
  auto built = build_test_app([](Builder& builder) {
    builder.invoke_handler([](Invocation&) { return true; });  // takes it, then forgets it
  });
  // After the handler returns without answering, the call comes back rejected at once instead of
  // pending.
  const auto reply = built.fake->call("desktop_version", "{}");
  EXPECT_EQ(reply->kind, Kind::Rejected);
  EXPECT_EQ(reply->answers, 1);
}

TEST(Bridge, TheEmbeddedContentIsGrantedToo) {
  auto built = build_test_app([](Builder& builder) {
    builder.invoke_handler([](Invocation& call) {
      call.responder.resolve(call.origin.kind == acl::CallOrigin::Kind::EmbeddedContent);
      return true;
    });
  });
  // The embedded content's origin passes the grant and reaches the handler as EmbeddedContent.
  EXPECT_EQ(built.fake->call("desktop_version", "{}", "korvel://localhost")->json_text, "true");
}

}  // namespace
}  // namespace korvel::window_shell
