/*
 * Checks that window query names and enumerators map both ways, and that other names map to no
 * query. It also checks that the internal bridge script embeds the invoke key as an escaped
 * JavaScript string, replaces every placeholder, and names the bridge scheme. Its source still
 * carries the quoted placeholder for the key.
 */
#include "window_shell/window_query.h"

#include <gtest/gtest.h>

#include <string>

#include "window_shell/internal_bridge_script.h"
#include "window_shell/url_schemes.h"

namespace korvel::window_shell {
namespace {

TEST(WindowQueryNames, EveryQueryIsFoundByItsOwnName) {
  // Covers each enumerator from 0 through Title, each of which must have a non-empty name that
  // maps back to it.
  for (int i = 0; i <= static_cast<int>(WindowQuery::Title); ++i) {
    const auto query = static_cast<WindowQuery>(i);
    const std::string_view name = window_query_name(query);
    EXPECT_FALSE(name.empty()) << i;
    EXPECT_EQ(window_query_named(name), query) << name;
  }
  EXPECT_EQ(window_query_named("inner_size"), WindowQuery::InnerSize);
  EXPECT_EQ(window_query_named("monitor_from_point"), WindowQuery::MonitorFromPoint);
}

// Names the core answers itself, or that are no query at all, never reach a backend.
TEST(WindowQueryNames, OtherNamesAreNoQuery) {
  // Matching is exact: a different case, a trailing space or an empty name is no query.
  for (const char* name : {"get_all_windows", "activity_name", "scene_identifier", "minimize",
                           "Title", "title ", ""}) {
    EXPECT_EQ(window_query_named(name), std::nullopt) << name;
  }
  // A name with a trailing NUL is no query, so the length counts and not just the leading
  // characters.
  EXPECT_EQ(window_query_named(std::string_view("title\0", 6)), std::nullopt);
}

TEST(InternalBridgeScript, CarriesTheKeyAndTheBridgeSchemeAsLiterals) {
  const struct {
    const char* key;
    const char* literal;
  } cases[] = {
      {"k3y", "const INVOKE_KEY = \"k3y\";"},
      {"a\"b\\c", "const INVOKE_KEY = \"a\\\"b\\\\c\";"},
      {"</script>\n", "const INVOKE_KEY = \"</script>\\n\";"},
  };
  std::string scheme_literal(1, '"');  // appended: GCC 12 -O3 warns falsely on "x" + std::string
  scheme_literal.append(kIpcScheme).append("\" + \"://localhost/\"");
  for (const auto& c : cases) {
    const std::string script = internal_bridge_script(c.key);
    EXPECT_NE(script.find(c.literal), std::string::npos) << c.key;
    // No @KORVEL_ placeholder may remain after the key is put in.
    EXPECT_EQ(script.find("@KORVEL_"), std::string::npos) << c.key;
    EXPECT_NE(script.find(scheme_literal), std::string::npos);
  }
  EXPECT_NE(internal_bridge_script_source().find("\"@KORVEL_INVOKE_KEY@\""), std::string::npos);
}

}  // namespace
}  // namespace korvel::window_shell
