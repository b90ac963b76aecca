// The lookup rules on small hand-made tables, for the branches the client's own table never
// takes (denials, web-view patterns, an application without permissions of its own).

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "window_shell/acl/grant_table.h"

namespace korvel::acl_test {
namespace {

using window_shell::acl::CallOrigin;
using window_shell::acl::classify_call_origin;
using window_shell::acl::CommandGrant;
using window_shell::acl::EmbeddedContent;
using window_shell::acl::GrantMap;
using window_shell::acl::GrantOrigin;
using window_shell::acl::GrantTable;

// Each text is compiled into a label glob and taken with `.value()`, with no fallback, so every
// pattern a test writes must compile.
std::vector<net::LabelGlob> globs(std::vector<std::string> texts) {
  std::vector<net::LabelGlob> out;
  for (const auto& t : texts) out.push_back(net::LabelGlob::compile(t).value());
  return out;
}

// Builds a grant origin from remote-page pattern text, again taken with `.value()` and no
// fallback.
GrantOrigin remote(const char* text) { return net::RemotePattern::read(text).value(); }

// The web-view label list defaults to empty, so a grant built without one can only admit calls
// through its window labels; the trailing member is always left empty here.
CommandGrant grant(GrantOrigin origin, std::vector<std::string> windows,
                   std::vector<std::string> webviews = {}) {
  return {std::move(origin), globs(std::move(windows)), globs(std::move(webviews)), std::nullopt};
}

// `has_own` defaults to true, and the last two constructor arguments are left empty in every table
// these tests build.
GrantTable make_table(GrantMap allowed, GrantMap denied = {}, bool has_own = true) {
  return GrantTable(has_own, std::move(allowed), std::move(denied), {}, {});
}

// The call origin shared by every embedded-content call in these tests.
const CallOrigin kEmbedded = CallOrigin::embedded_content();

// Both allowed grants would admit a call from that remote site in window main. The denial's own
// window list ("nowhere") never fits main, yet it still refuses that origin. Embedded content is a
// different origin, so its grant still answers.
TEST(GrantTableLookup, DenialWinsForItsOriginWhateverTheWindow) {
  GrantMap allowed;
  allowed["cmd"].push_back(grant(EmbeddedContent{}, {"main"}));
  allowed["cmd"].push_back(grant(remote("https://a.example/*"), {"main"}));
  GrantMap denied;
  denied["cmd"].push_back(grant(remote("https://a.example/*"), {"nowhere"}));
  GrantTable table = make_table(std::move(allowed), std::move(denied));

  EXPECT_FALSE(table.resolve("cmd", "main", "", classify_call_origin("https://a.example")));
  EXPECT_TRUE(table.resolve("cmd", "main", "", kEmbedded));
}

// Window "win-1" fits "win-*" even though web view "x" fits nothing. Window "other" fits nothing
// but web view "panel7" fits "panel?". "panel77" has one character too many for the single "?".
TEST(GrantTableLookup, EitherLabelListAdmits) {
  GrantMap allowed;
  allowed["cmd"].push_back(grant(EmbeddedContent{}, {"win-*"}, {"panel?"}));
  GrantTable table = make_table(std::move(allowed));
  EXPECT_TRUE(table.resolve("cmd", "win-1", "x", kEmbedded));
  EXPECT_TRUE(table.resolve("cmd", "other", "panel7", kEmbedded));
  EXPECT_FALSE(table.resolve("cmd", "other", "panel77", kEmbedded));
}

// For a call from the remote site in window main, grant 0 fits through the host wildcard and grant
// 1 is embedded-only. Grant 2 fits through window "*", and grant 3 names only window "other". The
// result therefore holds the addresses of entries 0 and 2 in the table's own list, in that order.
TEST(GrantTableLookup, ReturnsEveryFittingGrantInTableOrder) {
  GrantMap allowed;
  allowed["cmd"].push_back(grant(remote("https://*.example/*"), {"main"}));
  allowed["cmd"].push_back(grant(EmbeddedContent{}, {"main"}));
  allowed["cmd"].push_back(grant(remote("https://a.example/*"), {"*"}));
  allowed["cmd"].push_back(grant(remote("https://a.example/*"), {"other"}));
  GrantTable table = make_table(std::move(allowed));
  auto grants = table.resolve("cmd", "main", "", classify_call_origin("https://a.example/x"));
  ASSERT_TRUE(grants);
  const auto& list = table.allowed().at("cmd");
  ASSERT_EQ(grants->size(), 2u);
  EXPECT_EQ((*grants)[0], &list[0]);
  EXPECT_EQ((*grants)[1], &list[2]);
}

// Without permissions of its own an application's bare commands stay open to its embedded content
// (with no grant), never to remote pages and never for window-shell commands.
TEST(GrantTableLookup, WithoutOwnPermissionsBareCommandsOpenToEmbeddedContentOnly) {
  // A table whose application has no permissions of its own, and no grants at all.
  GrantTable open = make_table({}, {}, /*has_own=*/false);
  auto grants = open.resolve("desktop_notify", "any", "", kEmbedded);
  ASSERT_TRUE(grants);
  EXPECT_TRUE(grants->empty());
  // A command in the "plugin:" form is refused even here, where a bare command is let through.
  EXPECT_FALSE(open.resolve("plugin:window|close", "any", "", kEmbedded));
  EXPECT_FALSE(
      open.resolve("desktop_notify", "any", "", classify_call_origin("https://a.example")));

  // The same empty grant lists with `has_own` set refuse the bare command that the open table
  // allowed.
  GrantTable closed = make_table({}, {}, /*has_own=*/true);
  EXPECT_FALSE(closed.resolve("desktop_notify", "any", "", kEmbedded));
}

// A default-constructed table, with no grant lists and no flags passed.
TEST(GrantTableLookup, EmptyTableRefusesEverything) {
  GrantTable empty;
  EXPECT_FALSE(empty.resolve("desktop_notify", "main", "main", kEmbedded));
}

}  // namespace
}  // namespace korvel::acl_test
