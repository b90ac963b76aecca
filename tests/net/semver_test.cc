#include "net/semver.h"

#include <gtest/gtest.h>

namespace korvel::net {
namespace {

TEST(SemVer, ReadsTheGrammarOfSemanticVersioning) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"1.1.6", true},
      {"0.0.0", true},
      {"10.20.30", true},
      {"1.0.0-alpha", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0-0.3.7", true},
      {"1.0.0-x.7.z.92", true},
      {"1.0.0+20130313144700", true},
      {"1.0.0-beta+exp.sha.5114f85", true},
      {"1.0.0+001", true},
      {"1.0.0--", true},
      {"", false},
      {"1", false},
      {"1.2", false},
      {"1.2.3.4", false},
      {"01.1.1", false},
      {"1.01.1", false},
      {"1.1.01", false},
      {"1.2.3-", false},
      {"1.2.3+", false},
      {"1.2.3-01", false},
      {"1.2.3-a..b", false},
      {"1.2.3-a_b", false},
      {"v1.2.3", false},
      {" 1.2.3", false},
      {"1.2.3 ", false},
      {"-1.2.3", false},
      {"1.2.3+a+b", false},
      {"18446744073709551616.0.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SemVer::parse(c.text).has_value(), c.valid) << c.text;
  }
}

TEST(SemVer, SplitsItsParts) {
  const auto version = SemVer::parse("1.1.6");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, (SemVer{1, 1, 6, "", ""}));
  const auto full = SemVer::parse("2.0.11-rc.1+build.7");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (SemVer{2, 0, 11, "rc.1", "build.7"}));
  EXPECT_EQ(full->to_string(), "2.0.11-rc.1+build.7");
}

}  // namespace
}  // namespace korvel::net
