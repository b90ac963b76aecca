#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authority_fixture.h"

namespace korvel::acl_test {
namespace {

using window_shell::acl::classify_call_origin;
using window_shell::acl::CommandGrant;
using window_shell::acl::refusal_text;

// The position of each fitting grant in its key's list: 0 embedded content, 1 the domain itself,
// 2 the hosts under it. Empty: refused.
using Fitting = std::vector<int>;

struct Call {
  std::string key;
  std::string window;
  std::string origin;  // as the engine states it
  Fitting fitting;
};

std::vector<int> positions(const std::string& key, const std::vector<const CommandGrant*>& grants) {
  const auto& list = authority().grants.allowed().at(key);
  std::vector<int> out;
  for (const CommandGrant* g : grants) out.push_back(int(g - list.data()));
  return out;
}

const Fitting kRefused = {};

const std::vector<Call> kCalls = {
    // The platform domain and the hosts under it, https on the default port.
    {"desktop_notify", "main", "https://korvel.example", {1}},
    {"desktop_notify", "main", "https://korvel.example/app/index.html?x=1#top", {1}},
    {"desktop_notify", "main", "https://portal.korvel.example", {2}},
    {"desktop_notify", "main", "https://sso.tenant.korvel.example", {2}},
    {"desktop_notify", "main", "https://korvel.example:443", {1}},
    {"desktop_notify", "main", "https://PORTAL.Korvel.Example", {2}},
    // The wildcard before ".korvel.example" matches any run, the empty one too, as URL Pattern's
    // full wildcard does; the host is still under the domain.
    {"desktop_notify", "main", "https://.korvel.example", {2}},
    {"install_desktop_update", "main", "https://portal.korvel.example", {2}},
    {"plugin:window|start_dragging", "main", "https://portal.korvel.example", {2}},
    // Near misses on the address.
    {"desktop_notify", "main", "https://korvel.example:8443", kRefused},
    {"desktop_notify", "main", "https://portal.korvel.example:8443", kRefused},
    {"desktop_notify", "main", "http://korvel.example", kRefused},
    {"desktop_notify", "main", "http://portal.korvel.example", kRefused},
    {"desktop_notify", "main", "wss://portal.korvel.example", kRefused},
    {"desktop_notify", "main", "https://evilkorvel.example", kRefused},
    {"desktop_notify", "main", "https://korvel.example.evil.test", kRefused},
    {"desktop_notify", "main", "https://portal.korvel.example.", kRefused},
    {"desktop_notify", "main", "https://example", kRefused},
    {"desktop_notify", "main", "null", kRefused},
    {"desktop_notify", "main", "", kRefused},
    {"desktop_notify", "main", "file:///home/user/korvel.example", kRefused},
    // The embedded content.
    {"desktop_notify", "main", "korvel://localhost", {0}},
    {"plugin:event|listen", "main", "korvel://localhost", {0}},
    // Only window main, byte for byte.
    {"desktop_notify", "Main", "https://portal.korvel.example", kRefused},
    {"desktop_notify", "main2", "https://portal.korvel.example", kRefused},
    {"desktop_notify", "", "https://portal.korvel.example", kRefused},
    {"desktop_notify", "Main", "korvel://localhost", kRefused},
    {"desktop_notify", "main ", "korvel://localhost", kRefused},
    // Keys outside the table, and keys that only look like table keys.
    {"plugin:window|set_title", "main", "https://portal.korvel.example", kRefused},
    {"plugin:window|set_size", "main", "korvel://localhost", kRefused},
    {"plugin:webview|set_webview_zoom", "main", "https://portal.korvel.example", kRefused},
    {"plugin:notification|notify", "main", "https://portal.korvel.example", kRefused},
    {"plugin:app|shell_version", "main", "https://portal.korvel.example", kRefused},
    {"plugin:app|default_window_icon", "main", "korvel://localhost", kRefused},
    {"Desktop_notify", "main", "https://portal.korvel.example", kRefused},
    {"desktop_notify ", "main", "https://portal.korvel.example", kRefused},
    {"plugin:window|close ", "main", "korvel://localhost", kRefused},
    {"window|close", "main", "korvel://localhost", kRefused},
    {"plugin:Window|close", "main", "korvel://localhost", kRefused},
    {std::string("desktop_notify\0", 15), "main", "korvel://localhost", kRefused},
    {"", "main", "korvel://localhost", kRefused},
};

TEST(GrantLookup, DecidesEachCall) {
  for (const Call& call : kCalls) {
    SCOPED_TRACE("key \"" + call.key + "\" window \"" + call.window + "\" origin \"" + call.origin +
                 "\"");
    auto grants = authority().grants.resolve(call.key, call.window, call.window,
                                             classify_call_origin(call.origin));
    if (call.fitting.empty()) {
      EXPECT_FALSE(grants.has_value());
    } else {
      ASSERT_TRUE(grants.has_value());
      EXPECT_EQ(positions(call.key, *grants), call.fitting);
    }
  }
}

TEST(GrantLookup, EmbeddedContentInWindowMainGetsEveryKey) {
  const auto origin = classify_call_origin("korvel://localhost");
  for (const auto& [key, list] : authority().grants.allowed()) {
    auto grants = authority().grants.resolve(key, "main", "main", origin);
    ASSERT_TRUE(grants.has_value()) << key;
    EXPECT_EQ(positions(key, *grants), Fitting{0}) << key;
  }
}

// No grant names a web view, so a web view called "main" inside another window gains nothing.
TEST(GrantLookup, WebviewLabelDoesNotStandInForTheWindow) {
  const auto origin = classify_call_origin("https://portal.korvel.example");
  EXPECT_FALSE(authority().grants.resolve("desktop_notify", "other", "main", origin));
  EXPECT_TRUE(authority().grants.resolve("desktop_notify", "main", "other", origin));
}

TEST(RefusalText, CarriesTheKeyExactlyAsSent) {
  EXPECT_EQ(refusal_text("plugin:window|set_title"),
            "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(refusal_text("desktop_notify "), "Command desktop_notify  not allowed by ACL");
  EXPECT_EQ(refusal_text("Desktop_notify"), "Command Desktop_notify not allowed by ACL");
  EXPECT_EQ(refusal_text(""), "Command  not allowed by ACL");
  EXPECT_EQ(refusal_text("岱霖|x"), "Command 岱霖|x not allowed by ACL");
}

}  // namespace
}  // namespace korvel::acl_test
