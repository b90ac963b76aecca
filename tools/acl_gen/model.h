#pragma once
// The generator's view of the permission files and the capability, as read from JSON.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::tools::acl_gen {

// The application's own manifest: its commands keep their bare names, and the capability names
// its permissions without a manifest prefix.
inline constexpr const char* kAppManifestKey = "__app-acl__";

struct PermissionDef {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct SetDef {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // as written: bare, or "manifest:identifier"
};

struct ManifestDef {
  std::string key;
  std::optional<std::string> family;  // window-shell family: keys "plugin:<family>|<command>"
  std::optional<SetDef> default_set;
  std::map<std::string, PermissionDef> permissions;
  std::map<std::string, SetDef> sets;
};

using CatalogueDef = std::map<std::string, ManifestDef>;

struct CapabilityDef {
  std::string identifier;
  std::string description;
  bool local = false;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string>
      remote;  // URL pattern templates; "{update_domain}" filled in at start-up
  std::vector<std::string> permissions;
};

struct ResolvedCapability {
  CapabilityDef capability;
  std::vector<std::string> command_keys;  // distinct, byte order
};

}  // namespace korvel::tools::acl_gen
