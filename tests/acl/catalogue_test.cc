/*
 * Checks the permission catalogue the authority is built from: which manifests it holds and in
 * what order, how many permissions and default-set members each has, and the naming rule tying
 * every window-shell permission to its one command. It also checks the application's own
 * permission, that default-set members keep their written order and exist, and that the window
 * default set grants nothing that changes a window.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authority_fixture.h"

namespace korvel::acl_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using window_shell::acl::Permission;
using window_shell::acl::PermissionCatalogue;
using window_shell::acl::PermissionManifest;

const PermissionCatalogue& catalogue() { return authority().catalogue; }

// map::at throws for a key not in the catalogue, so a missing manifest fails the test that asked
// for it.
const PermissionManifest& manifest(const std::string& key) { return catalogue().manifests.at(key); }

// Permission identifiers use dashes where command names use underscores, e.g. "shell_version"
// becomes "shell-version".
std::string dashed(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// The manifests map sorts by bytes: '_' (0x5F) sorts before 'c', so "__app-acl__" comes first, and
// "core" sorts before "core:app" as its prefix.
TEST(PermissionCatalogue, HoldsTwelveManifestsInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, m] : catalogue().manifests) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("__app-acl__", "core", "core:app", "core:event", "core:image",
                                "core:menu", "core:path", "core:resources", "core:tray",
                                "core:webview", "core:window", "notification"));
}

TEST(PermissionCatalogue, PermissionAndDefaultSetCounts) {
  // manifest -> (permissions, default-set members or -1 without a default set)
  const std::map<std::string, std::pair<int, int>> expected = {
      {"__app-acl__", {1, -1}},  {"core", {0, 9}},           {"core:app", {32, 8}},
      {"core:event", {8, 4}},    {"core:image", {10, 5}},    {"core:menu", {44, 22}},
      {"core:path", {16, 8}},    {"core:resources", {2, 1}}, {"core:tray", {24, 12}},
      {"core:webview", {36, 4}}, {"core:window", {158, 28}}, {"notification", {34, 17}},
  };
  // The totals below follow from the table: 1 + 0 + 32 + 8 + 10 + 44 + 16 + 2 + 24 + 36 + 158 + 34
  // is 365, and every manifest but "__app-acl__" has a default set, 11 in all.
  std::size_t permissions = 0, default_sets = 0;
  for (const auto& [key, m] : catalogue().manifests) {
    SCOPED_TRACE(key);
    const auto& [count, members] = expected.at(key);
    EXPECT_EQ(m.permissions.size(), std::size_t(count));
    EXPECT_EQ(m.default_set.has_value(), members >= 0);
    if (m.default_set) {
      EXPECT_EQ(m.default_set->permissions.size(), std::size_t(members));
      EXPECT_EQ(m.default_set->identifier, "default");
      EXPECT_EQ(m.default_set->description, "");
    }
    EXPECT_THAT(m.permission_sets, IsEmpty());
    EXPECT_FALSE(m.global_scope_schema.has_value());
    permissions += m.permissions.size();
    default_sets += m.default_set.has_value();
  }
  EXPECT_EQ(permissions, 365u);
  EXPECT_EQ(default_sets, 11u);
}

// Every window-shell permission names exactly one command, and its identifier follows from it.
TEST(PermissionCatalogue, WindowShellPermissionsFollowTheIdentifierRule) {
  // The application manifest is left out; its single permission allows three commands.
  for (const auto& [key, m] : catalogue().manifests) {
    if (key == "__app-acl__") continue;
    std::size_t allows = 0;
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(p.identifier, id);
      // Each permission allows or denies exactly one command, never both and never none.
      ASSERT_EQ(p.commands_allowed.size() + p.commands_denied.size(), 1u);
      if (!p.commands_allowed.empty()) {
        EXPECT_EQ(id, "allow-" + dashed(p.commands_allowed[0]));
        // Each allow has its deny partner; with allows making up half the permissions, allows and
        // denies pair off one to one.
        EXPECT_TRUE(m.permissions.contains("deny-" + dashed(p.commands_allowed[0])));
        ++allows;
      } else {
        EXPECT_EQ(id, "deny-" + dashed(p.commands_denied[0]));
      }
      // None of these permissions carries a description, scope, platform list or version.
      EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms || p.version);
    }
    EXPECT_EQ(allows * 2, m.permissions.size()) << key;
  }
}

TEST(PermissionCatalogue, ApplicationPermissionAllowsTheThreeShellCommands) {
  const PermissionManifest& app = manifest("__app-acl__");
  ASSERT_EQ(app.permissions.size(), 1u);
  const Permission& p = app.permissions.at("allow-desktop-update");
  // The three commands must appear in the order the file lists them.
  EXPECT_THAT(p.commands_allowed,
              ElementsAre("desktop_version", "install_desktop_update", "desktop_notify"));
  EXPECT_THAT(p.commands_denied, IsEmpty());
}

// Default-set members are kept as written, not sorted: "core:path:default" comes before
// "core:event:default".
TEST(PermissionCatalogue, DefaultSetMembersKeepTheirWrittenOrder) {
  EXPECT_THAT(manifest("core").default_set->permissions,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
  EXPECT_THAT(manifest("core:app").default_set->permissions,
              ElementsAre("allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                          "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                          "allow-supports-multiple-windows"));
  EXPECT_THAT(manifest("core:event").default_set->permissions,
              ElementsAre("allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"));
}

TEST(PermissionCatalogue, ShellVersionCommandHasItsPair) {
  const PermissionManifest& app = manifest("core:app");
  EXPECT_THAT(app.permissions.at("allow-shell-version").commands_allowed,
              ElementsAre("shell_version"));
  EXPECT_THAT(app.permissions.at("deny-shell-version").commands_denied,
              ElementsAre("shell_version"));
}

// Members of a default set that are bare must exist in the same manifest.
TEST(PermissionCatalogue, DefaultSetMembersExist) {
  for (const auto& [key, m] : catalogue().manifests) {
    if (!m.default_set) continue;
    for (const std::string& member : m.default_set->permissions) {
      // Members qualified with a manifest are skipped here; only bare ones must exist in their own
      // manifest.
      if (member.find(':') != std::string::npos) continue;
      EXPECT_TRUE(m.permissions.contains(member)) << key << ":" << member;
    }
  }
}

// The window default set gives read-only queries and the drag-region toggle, nothing that moves,
// resizes, retitles, shows or hides a window.
TEST(PermissionCatalogue, WindowDefaultSetIsQueriesAndTheDragToggle) {
  const PermissionManifest& window = manifest("core:window");
  std::vector<std::string> commands;
  for (const std::string& member : window.default_set->permissions) {
    const Permission& p = window.permissions.at(member);
    ASSERT_EQ(p.commands_allowed.size(), 1u) << member;
    commands.push_back(p.commands_allowed[0]);
  }
  ASSERT_EQ(commands.size(), 28u);
  // The drag-region toggle must be in the set exactly once.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "internal_toggle_maximize"), 1);
  const std::vector<std::string> changers = {
      "set_size",        "set_position",   "set_title",      "show",         "hide",
      "maximize",        "unmaximize",     "minimize",       "unminimize",   "close",
      "destroy",         "center",         "set_fullscreen", "set_min_size", "set_max_size",
      "toggle_maximize", "start_dragging", "set_focus",      "create"};
  // The lookup is exact, so "internal_toggle_maximize" passes even though "toggle_maximize" is a
  // changer.
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(command.starts_with("set_"));
    EXPECT_EQ(std::find(changers.begin(), changers.end(), command), changers.end());
  }
}

}  // namespace
}  // namespace korvel::acl_test
