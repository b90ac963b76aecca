#pragma once
// The permission catalogue: for every command family a manifest of the permissions that allow or
// deny its commands. It is the record the grant table was resolved from when the client was
// built; the bridge never consults it, so nothing here is on a call's path.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::window_shell::acl {

enum class Platform { Linux, MacOs, Windows, Android, Ios };

// A named group of permissions of one manifest; members keep the order they were written in.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // bare ids of the same manifest, or "manifest:id"
};

struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<Platform>> platforms;  // absent: every platform
  std::optional<std::uint64_t> version;            // positive when present
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // by identifier, byte order
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

struct PermissionCatalogue {
  std::map<std::string, PermissionManifest> manifests;  // by manifest key, byte order
};

}  // namespace korvel::window_shell::acl
