/*
 * Checks how an origin string stated by the engine is sorted into embedded content or a remote
 * address, and that a remote address is kept in parsed, normalized form. Each of the three content
 * rules, by host, by base address and by scheme, is also tried alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window_shell/acl/call_origin.h"

namespace korvel::acl_test {
namespace {

using window_shell::acl::CallOrigin;
using window_shell::acl::classify_call_origin;
using window_shell::acl::ContentOrigins;

// Engine origin, whether it must count as embedded content, and whether a parsed address must be
// carried.
struct Case {
  std::string engine_origin;
  bool embedded;
  bool parsed;  // RemoteAddress only: whether the address is carried
};

// Any address of the content scheme counts as embedded, whatever its host; "korvelx" is another
// scheme, and strings that do not parse, such as "null" or the empty one, carry no address at all.
TEST(CallOrigin, ClassifiesTheEngineStatedOrigin) {
  const std::vector<Case> cases = {
      {"korvel://localhost", true, false},
      {"korvel://localhost/", true, false},
      {"korvel://localhost/index.html?q=1", true, false},
      // Any address of the content scheme is the application's own.
      {"korvel://other", true, false},
      {"https://portal.korvel.example", false, true},
      {"https://localhost", false, true},
      {"http://localhost", false, true},
      {"korvelx://localhost", false, true},
      {"null", false, false},
      {"", false, false},
      {"not a url", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine_origin);
    CallOrigin origin = classify_call_origin(c.engine_origin);
    EXPECT_EQ(origin.is_embedded_content(), c.embedded);
    EXPECT_EQ(origin.address.has_value(), c.parsed);
  }
}

TEST(CallOrigin, RemoteAddressCarriesTheParsedForm) {
  // Scheme and host are lower-cased, the https default port 443 is dropped, and "/a/../b" resolves
  // to "/b".
  CallOrigin origin = classify_call_origin("HTTPS://Portal.KORVEL.example:443/a/../b");
  ASSERT_TRUE(origin.address);
  EXPECT_EQ(origin.address->href(), "https://portal.korvel.example/b");
}

// Each of the three rules on its own, with the others switched off.
TEST(CallOrigin, EachContentRuleStandsAlone) {
  // The host rule needs scheme and host exactly: "localhost.evil.test" begins with the host but is
  // another host, and https on localhost is another scheme.
  ContentOrigins by_host{net::Url::parse("app://localhost"), std::nullopt, {}};
  EXPECT_TRUE(classify_call_origin("app://localhost/x", by_host).is_embedded_content());
  EXPECT_FALSE(classify_call_origin("app://localhost.evil.test", by_host).is_embedded_content());
  EXPECT_FALSE(classify_call_origin("https://localhost", by_host).is_embedded_content());

  // The base rule needs the same scheme, host and port and a path under "/shell/": "/shellx"
  // shares the letters but not the segment, and port 8443 differs from the default.
  ContentOrigins by_base{std::nullopt, net::Url::parse("https://apps.example/shell/"), {}};
  EXPECT_TRUE(classify_call_origin("https://apps.example/shell/a", by_base).is_embedded_content());
  EXPECT_FALSE(classify_call_origin("https://apps.example/shellx", by_base).is_embedded_content());
  EXPECT_FALSE(classify_call_origin("https://apps.example/", by_base).is_embedded_content());
  EXPECT_FALSE(
      classify_call_origin("https://apps.example:8443/shell/a", by_base).is_embedded_content());

  // The scheme rule accepts any host under a listed scheme, but "apps" is not "app".
  ContentOrigins by_scheme{std::nullopt, std::nullopt, {"app"}};
  EXPECT_TRUE(classify_call_origin("app://anything", by_scheme).is_embedded_content());
  EXPECT_FALSE(classify_call_origin("apps://anything", by_scheme).is_embedded_content());
}

}  // namespace
}  // namespace korvel::acl_test
