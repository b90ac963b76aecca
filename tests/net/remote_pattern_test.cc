// The grant table's two remote patterns against addresses a page may have: which hosts, ports
// and schemes get rights, and that parser tricks in the address do not widen them.

#include <gtest/gtest.h>

#include "net/url_pattern.h"

namespace korvel::net {
namespace {

constexpr const char* kPatternA = "https://korvel.example/*";
constexpr const char* kPatternB = "https://*.korvel.example/*";

struct GrantCase {
  const char* address;
  bool a;  // matches "https://korvel.example/*"
  bool b;  // matches "https://*.korvel.example/*"
};

const GrantCase kGrantCases[] = {
    {"https://korvel.example/", true, false},
    {"https://korvel.example", true, false},
    {"https://korvel.example/app/page?x=1#top", true, false},
    {"https://portal.korvel.example/", false, true},
    {"https://a.b.korvel.example/deep/path?q", false, true},
    {"https://korvel.example:443/", true, false},
    {"https://portal.korvel.example:443/x", false, true},
    {"https://korvel.example:8443/", false, false},
    {"https://portal.korvel.example:8443/", false, false},
    {"http://korvel.example/", false, false},
    {"http://portal.korvel.example/", false, false},
    {"wss://korvel.example/", false, false},
    {"https://evilkorvel.example/", false, false},
    {"https://korvel.example.evil.test/", false, false},
    {"https://portal.korvel.example.evil.test/", false, false},
    {"https://korvel.examplex/", false, false},
    {"https://notkorvel.example.com/", false, false},
    // A trailing dot is another host name than the domain.
    {"https://korvel.example./", false, false},
    {"https://portal.korvel.example./", false, false},
    // Scheme and host are compared after the parser has lower-cased them.
    {"HTTPS://KORVEL.EXAMPLE/", true, false},
    {"HtTpS://Portal.Korvel.Example/", false, true},
    // International names are compared in their ASCII form.
    {"https://bücher.korvel.example/", false, true},
    {"https://xn--bcher-kva.korvel.example/", false, true},
    {"https://korvel.exampl\xC3\xA9/", false, false},
    // Percent-encoded host names are decoded before they are compared.
    {"https://%6borvel.example/", true, false},
    {"https://portal%2ekorvel.example/", false, true},
    {"https://korvel.example%2f.evil.test/", false, false},
    // Backslashes and "@": what the parser takes as the host decides.
    {"https:\\\\korvel.example\\path", true, false},
    {"https://korvel.example\\@evil.test/", true, false},
    {"https://korvel.example@evil.test/", false, false},
    {"https://user:pass@korvel.example/", true, false},
    {"https://evil.test\\@korvel.example/", false, false},
    {"https://evil.test#@korvel.example/", false, false},
    {"https://evil.test?@korvel.example/", false, false},
    // IP addresses in any notation are no domain.
    {"https://0x7f.1/", false, false},
    {"https://0177.0.0.1/", false, false},
    {"https://2130706433/", false, false},
    {"https://[::1]/", false, false},
    {"https://[::ffff:127.0.0.1]/", false, false},
};

TEST(RemotePattern, GrantPatternsMatchOnlyTheDomainAndItsSubdomains) {
  std::optional<RemotePattern> a = RemotePattern::read(kPatternA);
  std::optional<RemotePattern> b = RemotePattern::read(kPatternB);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text(), kPatternA);
  for (const GrantCase& c : kGrantCases) {
    std::optional<Url> url = Url::parse(c.address);
    if (!url) {
      // An address that does not parse is no remote address and gets nothing.
      EXPECT_FALSE(c.a || c.b) << c.address << " does not parse";
      continue;
    }
    EXPECT_EQ(a->test(*url), c.a) << c.address << " (" << url->href() << ") against A";
    EXPECT_EQ(b->test(*url), c.b) << c.address << " (" << url->href() << ") against B";
  }
}

TEST(RemotePattern, ReadingFillsInTheGrantDefaults) {
  std::optional<RemotePattern> a = RemotePattern::read("https://korvel.example");
  ASSERT_TRUE(a);
  // No path, query or fragment given: any of them; no port given: only the default one.
  EXPECT_TRUE(a->test(*Url::parse("https://korvel.example/x/y?z#w")));
  EXPECT_FALSE(a->test(*Url::parse("https://korvel.example:444/")));

  std::optional<RemotePattern> exact = RemotePattern::read("https://korvel.example/only?q=1");
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->test(*Url::parse("https://korvel.example/only?q=1#any")));
  EXPECT_FALSE(exact->test(*Url::parse("https://korvel.example/only?q=2")));
  EXPECT_FALSE(exact->test(*Url::parse("https://korvel.example/other?q=1")));

  std::optional<RemotePattern> port = RemotePattern::read("https://korvel.example:8443/*");
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->test(*Url::parse("https://korvel.example:8443/")));
  EXPECT_FALSE(port->test(*Url::parse("https://korvel.example/")));
}

TEST(RemotePattern, UnreadableTextGivesNothing) {
  EXPECT_FALSE(RemotePattern::read("https://korvel.example/:a/:a"));  // duplicate group name
  EXPECT_FALSE(RemotePattern::read("https://korvel.example/{unclosed"));
  EXPECT_FALSE(RemotePattern::read("https://korvel.example:99999/"));
}

TEST(UrlPatternMatcher, NamedGroupsAndModifiers) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://a.test/users/:id", "https://a.test/users/42", true},
      {"https://a.test/users/:id", "https://a.test/users/42/x", false},
      {"https://a.test/users/:id", "https://a.test/users/", false},
      {"https://a.test/files/:path*", "https://a.test/files", true},
      {"https://a.test/files/:path*", "https://a.test/files/a/b/c", true},
      {"https://a.test/files/:path+", "https://a.test/files", false},
      {"https://a.test/v{1}?/x", "https://a.test/v/x", true},
      {"https://a.test/v{1}?/x", "https://a.test/v1/x", true},
      {"https://:sub.a.test/", "https://x.a.test/", true},
      {"https://:sub.a.test/", "https://x.y.a.test/", false},
      {"https://*.a.test/", "https://x.y.a.test/", true},
  };
  for (const Case& c : cases) {
    std::optional<UrlPattern> pattern = UrlPattern::compile(c.pattern);
    if (!pattern) {
      ADD_FAILURE() << c.pattern << " does not compile";
      continue;
    }
    EXPECT_EQ(pattern->test(*Url::parse(c.url)), c.matches) << c.pattern << " on " << c.url;
  }
}

// Page-controlled addresses must not make matching slow or deep: many wildcards against a long
// near-miss value would blow up a backtracking matcher.
TEST(UrlPatternMatcher, ManyWildcardsAgainstALongValueStillAnswer) {
  std::optional<UrlPattern> pattern =
      UrlPattern::compile("https://korvel.example/*a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  std::string address = "https://korvel.example/" + std::string(20000, 'a');
  EXPECT_FALSE(pattern->test(*Url::parse(address)));
  EXPECT_TRUE(pattern->test(*Url::parse(address + "b")));
}

TEST(UrlPatternMatcher, RegularExpressionGroupsAreReportedUnsupported) {
  UrlPatternError error = UrlPatternError::Invalid;
  EXPECT_FALSE(UrlPattern::compile("https://a.test/(\\d+)", nullptr, &error));
  EXPECT_EQ(error, UrlPatternError::Unsupported);
  // The two wildcards written as regular expressions are the same as the wildcards.
  EXPECT_TRUE(UrlPattern::compile("https://a.test/(.*)"));
}

}  // namespace
}  // namespace korvel::net
