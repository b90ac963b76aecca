/*
 * Copies the constant permission tables made at build time into the window shell's own catalogue
 * types. build_permission_catalogue walks each manifest record, to_manifest converts that record's
 * default set, permissions and permission sets, and insert_new files each of them under its
 * identifier. A key that appears twice throws std::runtime_error instead of letting one entry
 * replace another; this covers manifest keys, and identifiers within one manifest's permissions or
 * within its sets.
 */
#include "manifest/catalogue_builder.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "manifest/acl_records.h"

namespace korvel::manifest {
namespace {

namespace acl = window_shell::acl;

std::vector<std::string> to_strings(std::span<const std::string_view> texts) {
  return {texts.begin(), texts.end()};
}

acl::PermissionSet to_set(const acl_records::PermissionSetRecord& record) {
  return {std::string(record.identifier), std::string(record.description),
          to_strings(record.members)};
}

acl::Permission to_permission(const acl_records::PermissionRecord& record) {
  acl::Permission permission;
  permission.identifier = std::string(record.identifier);
  permission.commands_allowed = to_strings(record.commands_allowed);
  permission.commands_denied = to_strings(record.commands_denied);
  return permission;
}

template <typename Map, typename Value>
void insert_new(Map& map, std::string_view key, Value value) {
  // emplace leaves the map unchanged and reports false when the key is already present; for
  // example, a second permission named "x" in the same manifest reaches the throw.
  if (!map.emplace(std::string(key), std::move(value)).second) {
    throw std::runtime_error("permission catalogue: \"" + std::string(key) + "\" is defined twice");
  }
}

// The default set first, then the permissions in byte order of their identifiers.
acl::PermissionManifest to_manifest(const acl_records::ManifestRecord& record) {
  acl::PermissionManifest manifest;
  // A null default_set leaves the manifest's default set as constructed.
  if (record.default_set) manifest.default_set = to_set(*record.default_set);
  for (const auto& p : record.permissions)
    insert_new(manifest.permissions, p.identifier, to_permission(p));
  for (const auto& s : record.permission_sets)
    insert_new(manifest.permission_sets, s.identifier, to_set(s));
  return manifest;
}

}  // namespace

acl::PermissionCatalogue build_permission_catalogue() {
  acl::PermissionCatalogue catalogue;
  for (const auto& record : acl_records::catalogue()) {
    insert_new(catalogue.manifests, record.key, to_manifest(record));
  }
  return catalogue;
}

}  // namespace korvel::manifest
