/*
 * Covers the invoke transport body: an exact key line, a command written as a JSON string on the
 * second line, and the remaining bytes kept as argument text. decode_transport_call judges a whole
 * body. read_transport_call pulls from a reader callback up to a byte limit and tells a wrong key,
 * a malformed body, an oversized body and a failed read apart from a call. answer_headers picks
 * response headers from the calling origin and the kind of answer. Through the test app, decoded
 * commands are checked to reach the grant check unchanged, and commands marked as not Unicode are
 * checked to be refused.
 */
#include "window_shell/bridge/transport_request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_app.h"

namespace korvel::window_shell {
namespace {

using Outcome = TransportCall::Outcome;
using Kind = RecordedReply::Kind;
using testing::build_test_app;

// Twenty characters, so the key line, with its line feed, is 21 bytes.
const std::string kKey = "0123456789abcdefghij";  // as long as a real key
// U+FFFD, written in place of each invalid sequence in a command.
const std::string kReplacement = "\uFFFD";

// The body is the key, a line feed, the command's JSON text, a line feed and the argument text.
std::string body(std::string_view command_json, std::string_view args = "{}") {
  return kKey + "\n" + std::string(command_json) + "\n" + std::string(args);
}

// A body of any length that never sits in memory whole, served in pieces of `piece` bytes;
// `pulled` counts what the decoder asked for.
struct CountingReader {
  std::string prefix;
  std::size_t total = 0;
  std::size_t piece = 1 << 20;
  std::size_t pulled = 0;

  // Each read gives the smallest of the space asked for, `piece` and what remains. Bytes come from
  // `prefix` while any are left, then spaces. For example, with prefix "ab", total 10 and a
  // 4096-byte buffer, one read gives "ab" and eight spaces, and the next returns 0.
  std::ptrdiff_t operator()(char* buffer, std::size_t size) {
    const std::size_t count = std::min({size, piece, total - pulled});
    // A read may straddle the end of the prefix, so only the part still inside it is copied.
    const std::size_t from_prefix =
        pulled < prefix.size() ? std::min(count, prefix.size() - pulled) : 0;
    std::memcpy(buffer, prefix.data() + pulled, from_prefix);
    std::memset(buffer + from_prefix, ' ', count - from_prefix);
    pulled += count;
    return static_cast<std::ptrdiff_t>(count);
  }
};

TEST(TransportRequest, CommandKeysDecodeExactlyAsThePageWroteThem) {
  struct Case {
    const char* name;
    std::string command_json;  // as the page's JSON.stringify writes it
    std::string command;
    bool is_unicode;
  };
  const Case cases[] = {
      {"plain", R"("desktop_version")", "desktop_version", true},
      {"empty", R"("")", "", true},
      {"dot", R"(".")", ".", true},
      {"dot dot", R"("..")", "..", true},
      {"dot segments", R"("a/../b")", "a/../b", true},
      {"percent escape stays text", R"("%5F")", "%5F", true},
      {"query mark", R"("x?y")", "x?y", true},
      {"fragment mark", R"("x#y")", "x#y", true},
      {"trailing slash", R"("plugin:window|minimize/")", "plugin:window|minimize/", true},
      {"escaped slash", R"("a\/b")", "a/b", true},
      {"NUL", R"("a\u0000b")", std::string("a\0b", 3), true},
      {"control escapes", R"("\b\f\n\r\t\"\\")", "\b\f\n\r\t\"\\", true},
      {"raw non-ASCII", "\"岱霖\"", "岱霖", true},
      {"escaped non-ASCII", R"("\u5cb1\u9716")", "岱霖", true},
      {"surrogate pair", R"("\ud83d\ude00")", "\U0001F600", true},
      {"upper-case hex", R"("\uD83D\uDE00")", "\U0001F600", true},
      {"lone high surrogate", R"("a\ud800b")", "a" + kReplacement + "b", false},
      {"lone low surrogate", R"("\udc00")", kReplacement, false},
      {"high then no low", R"("\ud800\u0041")", kReplacement + "A", false},
      {"two highs", R"("\ud800\ud800")", kReplacement + kReplacement, false},
      {"high at the end", R"("x\ud83d")", "x" + kReplacement, false},
      {"bytes that are not UTF-8", "\"a\xff\"", "a" + kReplacement, false},
      {"overlong slash", "\"\xc0\xaf\"", kReplacement + kReplacement, false},
      {"encoded surrogate", "\"\xed\xa0\x80\"", kReplacement + kReplacement + kReplacement, false},
      {"cut sequence", "\"\xe5\xb2\"", kReplacement + kReplacement, false},
      {"past U+10FFFF", "\"\xf4\x90\x80\x80\"",
       kReplacement + kReplacement + kReplacement + kReplacement, false},
  };
  for (const Case& c : cases) {
    // The argument text must come through untouched whatever the command holds.
    const TransportCall call = decode_transport_call(kKey, body(c.command_json, R"({"a":1})"));
    ASSERT_EQ(call.outcome, Outcome::Call) << c.name;
    EXPECT_EQ(call.command, c.command) << c.name;
    // Any replacement made while decoding clears command_is_unicode, so a repaired command is
    // never treated as the same as a clean one.
    EXPECT_EQ(call.command_is_unicode, c.is_unicode) << c.name;
    EXPECT_EQ(call.args_json, R"({"a":1})") << c.name;
  }
}

TEST(TransportRequest, BodiesThatAreNotACallOfThisRunsKeyAreTold) {
  struct Case {
    const char* name;
    std::string body;
    Outcome outcome;
  };
  const Case cases[] = {
      {"empty", "", Outcome::WrongKey},
      {"no key", "\n\"desktop_version\"\n{}", Outcome::WrongKey},
      {"key cut short", kKey.substr(0, 19) + "\n\"a\"\n{}", Outcome::WrongKey},
      {"last key character differs", kKey.substr(0, 19) + "J\n\"a\"\n{}", Outcome::WrongKey},
      {"key without its line feed", kKey, Outcome::WrongKey},
      {"key and carriage return", kKey + "\r\n\"a\"\n{}", Outcome::WrongKey},
      {"key then more of it", kKey + "x\n\"a\"\n{}", Outcome::WrongKey},
      {"the path-era body", "guess\n{}", Outcome::WrongKey},
      {"nothing after the key", kKey + "\n", Outcome::Malformed},
      {"no second line feed", kKey + "\n\"a\"", Outcome::Malformed},
      {"command not a string", body("desktop_version"), Outcome::Malformed},
      {"command a number", body("5"), Outcome::Malformed},
      {"command unterminated", body(R"("abc)"), Outcome::Malformed},
      {"a lone quote", body(R"(")"), Outcome::Malformed},
      {"unescaped quote inside", body(R"("a"b")"), Outcome::Malformed},
      {"raw control character", body("\"a\tb\""), Outcome::Malformed},
      {"unknown escape", body(R"("\x41")"), Outcome::Malformed},
      {"short unicode escape", body(R"("\u12")"), Outcome::Malformed},
      {"unicode escape not hex", body(R"("\u12g4")"), Outcome::Malformed},
      {"backslash at the end", body(R"("a\")"), Outcome::Malformed},
      {"space around the string", body(R"( "a")"), Outcome::Malformed},
      {"empty arguments are a call", body(R"("a")", ""), Outcome::Call},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_transport_call(kKey, c.body).outcome, c.outcome) << c.name;
  }
}

TEST(TransportRequest, AWrongOrMissingKeyIsDecidedOnTheKeysLineAlone) {
  // 21 bytes: the 20-byte key and its line feed.
  const std::size_t key_line = kKey.size() + 1;
  for (const std::string& prefix : {std::string(), std::string("x"), std::string(key_line, 'x'),
                                    kKey + " ", kKey.substr(1) + "\n"}) {
    // A 48 MiB body served in 4096-byte pieces; reading exactly 21 bytes shows the key is judged
    // before any more of the body is pulled.
    CountingReader flood{prefix, std::size_t{48} << 20, 4096};
    const TransportCall call =
        read_transport_call(kKey, [&](char* b, std::size_t n) { return flood(b, n); });
    EXPECT_EQ(call.outcome, Outcome::WrongKey) << prefix;
    EXPECT_EQ(flood.pulled, key_line) << prefix;
  }
}

TEST(TransportRequest, BodiesAreReadWholeUpToTheLimitAndNoFurther) {
  const std::string head = body(R"("a")", "");
  // 40 KiB takes several 4096-byte reads, so the growing buffer is exercised.
  constexpr std::size_t kLimit = 40 * 1024;  // several reads, so the buffer grows
  struct Case {
    std::size_t limit;
    std::size_t total;
    std::size_t piece;
    Outcome outcome;
  };
  const Case cases[] = {
      {kLimit, head.size(), 1, Outcome::Call},
      {kLimit, kLimit - 1, 7, Outcome::Call},
      {kLimit, kLimit, 4096, Outcome::Call},
      {kLimit, kLimit + 1, 4096, Outcome::TooLarge},
      {kLimit, kLimit * 100, 1 << 20, Outcome::TooLarge},
  };
  for (const Case& c : cases) {
    CountingReader reader{head, c.total, c.piece};
    const TransportCall call = read_transport_call(
        kKey, [&](char* b, std::size_t n) { return reader(b, n); }, c.limit);
    EXPECT_EQ(call.outcome, c.outcome) << c.total;
    // At most one byte past the limit is pulled, enough to tell a body exactly at the limit from
    // one over it.
    EXPECT_LE(reader.pulled, c.limit + 1) << c.total;
    if (c.outcome == Outcome::Call) {
      EXPECT_EQ(call.command, "a");
      // Bytes after the head are the reader's padding spaces, all of which become the argument
      // text.
      EXPECT_EQ(call.args_json, std::string(c.total - head.size(), ' '));
    }
  }
}

TEST(TransportRequest, AReadErrorIsToldApartFromAnEndedBody) {
  // The read fails either at once or after 24 bytes, the key, its line feed and three bytes of the
  // command. In both cases it must not be mistaken for an ended, short body.
  for (const std::size_t fail_after : {std::size_t{0}, kKey.size() + 4}) {
    const std::string whole = body(R"("a")");
    std::size_t served = 0;
    const TransportCall call = read_transport_call(kKey, [&](char* b, std::size_t n) {
      if (served >= fail_after) return std::ptrdiff_t{-1};
      const std::size_t count = std::min({n, fail_after - served, whole.size() - served});
      std::memcpy(b, whole.data() + served, count);
      served += count;
      return static_cast<std::ptrdiff_t>(count);
    });
    EXPECT_EQ(call.outcome, Outcome::ReadFailed) << fail_after;
  }
}

TEST(TransportRequest, OnlyRefusalsAreReadableByAnOpaqueOrigin) {
  using Headers = AnswerHeaders;
  // A named origin gets its own Allow-Origin on every answer kind. The "null" origin, like
  // calling_origin(""), is given Allow-Origin "null" only when the answer is a refusal.
  const Headers none = {{"Cache-Control", "no-store"}};
  const Headers portal = {{"Access-Control-Allow-Origin", "https://korvel.example"},
                          {"Cache-Control", "no-store"}};
  const Headers opaque = {{"Access-Control-Allow-Origin", "null"}, {"Cache-Control", "no-store"}};
  struct Case {
    std::string origin;
    AnswerKind kind;
    Headers headers;
  };
  const Case cases[] = {
      {"https://korvel.example", AnswerKind::Resolved, portal},
      {"https://korvel.example", AnswerKind::Rejected, portal},
      {"https://korvel.example", AnswerKind::Refused, portal},
      {"null", AnswerKind::Resolved, none},
      {"null", AnswerKind::Rejected, none},
      {"null", AnswerKind::Refused, opaque},
      {calling_origin(""), AnswerKind::Refused, opaque},
      {calling_origin(""), AnswerKind::Resolved, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_headers(c.origin, c.kind), c.headers)
        << c.origin << " " << static_cast<int>(c.kind);
  }
}

TEST(TransportRequest, EveryAwkwardKeyReachesTheGrantCheckAsSent) {
  auto built = build_test_app();
  struct Case {
    std::string command_json;
    std::string refused_as;
  };
  const Case cases[] = {
      {R"("")", ""},
      {R"(".")", "."},
      {R"("..")", ".."},
      {R"("a/../b")", "a/../b"},
      {R"("%5F")", "%5F"},
      {R"("x?y")", "x?y"},
      {R"("x#y")", "x#y"},
      {R"("desktop_version/")", "desktop_version/"},
      {R"("desktop_version\u0000")", std::string("desktop_version\0", 16)},
      {R"("desktop_版本")", "desktop_版本"},
      {R"("desktop_version\ud800")", "desktop_version" + kReplacement},
  };
  for (const Case& c : cases) {
    // With no origin given, each command is refused, and the message names it exactly as decoded,
    // including any NUL or replacement character.
    const auto reply = built.fake->post(built.fake->invoke_key() + "\n" + c.command_json + "\n{}");
    EXPECT_EQ(reply->kind, Kind::Rejected) << c.command_json;
    EXPECT_TRUE(reply->refusal) << c.command_json;
    EXPECT_EQ(Json::parse(reply->json_text),
              Json("Command " + c.refused_as + " not allowed by ACL"))
        << c.command_json;
  }
  // The same transport carries a granted key through to its handler lookup.
  const auto granted = built.fake->post(built.fake->invoke_key() + "\n\"desktop_version\"\n{}",
                                        "https://korvel.example");
  EXPECT_FALSE(granted->refusal);
  EXPECT_EQ(Json::parse(granted->json_text), Json("Command desktop_version not found"));
}

TEST(TransportRequest, AKeyThatWasNotUnicodeIsRefusedWhateverItResembles) {
  auto built = build_test_app();
  const auto reply = built.fake->call("desktop_version", "{}");
  ASSERT_FALSE(reply->refusal);  // granted as Unicode
  IncomingCall call;
  call.window_label = call.webview_label = "main";
  call.origin = "https://korvel.example";
  call.command = "desktop_version";
  // The same command that was granted as Unicode is refused once marked as not Unicode.
  call.command_is_unicode = false;
  call.invoke_key = built.fake->invoke_key();
  const auto refused = built.fake->send(std::move(call));
  EXPECT_TRUE(refused->refusal);
  EXPECT_EQ(Json::parse(refused->json_text), Json("Command desktop_version not allowed by ACL"));
}

}  // namespace
}  // namespace korvel::window_shell
