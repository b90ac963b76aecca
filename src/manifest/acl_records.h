#pragma once
// The permission catalogue and the resolved capability as constant tables. The definitions are
// generated at build time from manifest/capability.json and manifest/permissions/*.json.

#include <span>
#include <string_view>

namespace korvel::manifest::acl_records {

struct PermissionRecord {
  std::string_view identifier;
  std::span<const std::string_view> commands_allowed;
  std::span<const std::string_view> commands_denied;
};

struct PermissionSetRecord {
  std::string_view identifier;
  std::string_view description;
  std::span<const std::string_view> members;  // in the order written
};

struct ManifestRecord {
  std::string_view key;
  const PermissionSetRecord* default_set;         // null when the manifest has none
  std::span<const PermissionRecord> permissions;  // byte order of identifiers
  std::span<const PermissionSetRecord> permission_sets;
};

struct CapabilityRecord {
  std::string_view identifier;
  bool local;  // the embedded content may call
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
  // URL pattern texts with "{update_domain}" standing for the platform domain.
  std::span<const std::string_view> remote;
  // The capability's permissions expanded into bridge command keys, distinct, in byte order.
  std::span<const std::string_view> command_keys;
};

// The placeholder that the remote pattern texts carry.
inline constexpr std::string_view kUpdateDomainPlaceholder = "{update_domain}";

std::span<const ManifestRecord> catalogue();  // byte order of manifest keys
const CapabilityRecord& capability();

}  // namespace korvel::manifest::acl_records
