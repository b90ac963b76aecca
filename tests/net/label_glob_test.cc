#include <gtest/gtest.h>

#include "net/label_glob.h"

namespace korvel::net {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

const GlobCase kGlobCases[] = {
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "main ", false},
    {"main", "mai", false},
    {"main", "mainx", false},
    {"*", "", true},
    {"*", "anything-at-all", true},
    {"win-*", "win-", true},
    {"win-*", "win-42", true},
    {"win-*", "xwin-42", false},
    {"*-panel", "left-panel", true},
    {"*-panel", "left-panelx", false},
    {"a*b*c", "aXXbYYc", true},
    {"a*b*c", "aXXcYYb", false},
    {"?", "x", true},
    {"?", "", false},
    {"?", "xy", false},
    {"w?n", "win", true},
    {"[abc]x", "bx", true},
    {"[abc]x", "dx", false},
    {"[a-c]x", "cx", true},
    {"[!a-c]x", "cx", false},
    {"[!a-c]x", "dx", true},
    {"[^a-c]x", "dx", true},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[a-]", "-", true},
    {"***a", "a", true},
};

TEST(LabelGlob, MatchesWholeLabelsCaseByCase) {
  for (const GlobCase& c : kGlobCases) {
    std::optional<LabelGlob> glob = LabelGlob::compile(c.pattern);
    if (!glob) {
      ADD_FAILURE() << c.pattern << " does not compile";
      continue;
    }
    EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " on \"" << c.label << "\"";
  }
}

TEST(LabelGlob, UnclosedClassesAreRefused) {
  EXPECT_FALSE(LabelGlob::compile("[abc"));
  EXPECT_FALSE(LabelGlob::compile("x[!"));
  EXPECT_FALSE(LabelGlob::compile("[]"));
}

TEST(LabelGlob, LongNearMissesStayLinear) {
  std::optional<LabelGlob> glob = LabelGlob::compile("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob);
  EXPECT_FALSE(glob->matches(std::string(5000, 'a')));
}

}  // namespace
}  // namespace korvel::net
