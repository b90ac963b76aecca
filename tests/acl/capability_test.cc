/*
 * Checks the grant table built from the shipped capability file: an independent expansion of that
 * file must give exactly the table's keys, and each key must carry the same three grants for
 * window main. The remote patterns must follow the domain passed to the build, and a domain that
 * is not a plain lower-case name must make the build throw.
 */
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "authority_fixture.h"
#include "manifest/command_authority.h"

namespace korvel::acl_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using window_shell::acl::CommandGrant;
using window_shell::acl::EmbeddedContent;
using window_shell::acl::GrantTable;
using window_shell::acl::PermissionCatalogue;

// 39 keys in byte order: 3 application commands, 4 event commands and 32 window commands.
const std::vector<std::string> kGrantedKeys = {
    "desktop_notify",
    "desktop_version",
    "install_desktop_update",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|close",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|minimize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|toggle_maximize",
};

const GrantTable& table() { return authority().grants; }

// Collects the keys in the map's own iteration order, so comparing them with the sorted list also
// checks that order.
std::vector<std::string> table_keys(const GrantTable& t) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : t.allowed()) keys.push_back(key);
  return keys;
}

// An independent expansion of the capability file against the built catalogue: sets stand for
// their members, permissions for the keys of the commands they allow.
class CapabilityExpansion {
 public:
  explicit CapabilityExpansion(const PermissionCatalogue& catalogue) : catalogue_(catalogue) {}

  // Splits at the last colon: "core:window:allow-close" gives manifest "core:window" and
  // permission "allow-close"; a bare name such as "allow-own" belongs to the home manifest.
  void expand(const std::string& name, const std::string& home) {
    auto colon = name.rfind(':');
    std::string key = colon == std::string::npos ? home : name.substr(0, colon);
    std::string id = colon == std::string::npos ? name : name.substr(colon + 1);
    const auto& m = catalogue_.manifests.at(key);
    if (id == "default") {
      // Members are expanded with this manifest as their home, so bare members resolve in the
      // manifest that holds the set.
      for (const std::string& member : m.default_set->permissions) expand(member, key);
      return;
    }
    // "core:window" gives the prefix "plugin:window|", so allow-close becomes
    // "plugin:window|close"; application commands stay unprefixed.
    std::string prefix =
        key == "__app-acl__" ? "" : "plugin:" + key.substr(key.find(':') + 1) + "|";
    for (const std::string& command : m.permissions.at(id).commands_allowed) {
      keys.insert(prefix + command);
    }
  }

  // A set, so a command reached through several permissions appears once and the keys come out in
  // byte order.
  std::set<std::string> keys;

 private:
  const PermissionCatalogue& catalogue_;
};

TEST(Capability, ExpandsToExactlyTheTableKeysInByteOrder) {
  // Reads the capability file from the source tree, the same one the build consumes.
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/manifest/capability.json");
  ASSERT_TRUE(in);
  nlohmann::json capability = nlohmann::json::parse(in);
  ASSERT_EQ(capability["permissions"].size(), 7u);
  CapabilityExpansion expansion(authority().catalogue);
  for (const auto& name : capability["permissions"]) {
    expansion.expand(name.get<std::string>(), "__app-acl__");
  }
  EXPECT_THAT(std::vector<std::string>(expansion.keys.begin(), expansion.keys.end()),
              ElementsAreArray(kGrantedKeys));
  // Both the expansion and the built table must equal the same list, so a difference in either
  // shows up against the fixed keys.
  EXPECT_THAT(table_keys(table()), ElementsAreArray(kGrantedKeys));
}

// Each key's list is embedded content first, then the bare domain, then the hosts under it.
TEST(GrantTableShape, ThreeGrantsPerKeyForWindowMain) {
  std::size_t grants = 0, remote = 0;
  for (const auto& [key, list] : table().allowed()) {
    SCOPED_TRACE(key);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<EmbeddedContent>(list[0].origin));
    ASSERT_TRUE(std::holds_alternative<net::RemotePattern>(list[1].origin));
    ASSERT_TRUE(std::holds_alternative<net::RemotePattern>(list[2].origin));
    EXPECT_EQ(std::get<net::RemotePattern>(list[1].origin).text(), "https://korvel.example/*");
    EXPECT_EQ(std::get<net::RemotePattern>(list[2].origin).text(), "https://*.korvel.example/*");
    for (const CommandGrant& grant : list) {
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows[0].pattern(), "main");
      EXPECT_THAT(grant.webviews, IsEmpty());
      EXPECT_FALSE(grant.scope.has_value());
      ++grants;
      remote += std::holds_alternative<net::RemotePattern>(grant.origin);
    }
  }
  // 39 keys with three grants each give 117 grants, two of them remote per key, 78 in all.
  EXPECT_EQ(grants, 117u);
  EXPECT_EQ(remote, 78u);
  // The table has permissions of its own but no denials and no scopes of either kind.
  EXPECT_TRUE(table().has_own_permissions());
  EXPECT_THAT(table().denied(), IsEmpty());
  EXPECT_THAT(table().command_scopes(), IsEmpty());
  EXPECT_THAT(table().global_scopes(), IsEmpty());
}

TEST(GrantTableBuild, RemotePatternsFollowTheGivenDomain) {
  // A second authority built for another domain; only the pattern texts change, and the keys stay
  // the same.
  GrantTable other = manifest::build_command_authority("korvel.test").grants;
  const auto& grants = other.allowed().at("desktop_notify");
  EXPECT_EQ(std::get<net::RemotePattern>(grants[1].origin).text(), "https://korvel.test/*");
  EXPECT_EQ(std::get<net::RemotePattern>(grants[2].origin).text(), "https://*.korvel.test/*");
  EXPECT_THAT(table_keys(other), ElementsAreArray(kGrantedKeys));
}

// The domain is spliced into pattern texts: anything that would read as pattern syntax, or a host
// no address can have, must stop the build instead of widening the grants.
TEST(GrantTableBuild, RefusesDomainsThatAreNotPlainLowerCaseNames) {
  // Rejected in turn: empty, upper-case, trailing dot, leading dot, a wildcard, a path, a port, an
  // empty label and a space.
  for (const char* domain :
       {"", "Korvel.example", "korvel.example.", ".korvel.example", "*.korvel.example",
        "korvel.example/x", "korvel.example:8443", "korvel..example", "korvel example"}) {
    EXPECT_THROW(manifest::build_command_authority(domain), std::runtime_error) << domain;
  }
}

}  // namespace
}  // namespace korvel::acl_test
