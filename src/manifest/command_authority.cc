/*
 * Combines the permission catalogue with the grant table for `update_domain`; the catalogue is
 * built first, so its errors appear before domain errors.
 */
#include "manifest/command_authority.h"

#include "manifest/catalogue_builder.h"
#include "manifest/grant_table_builder.h"

namespace korvel::manifest {

window_shell::acl::CommandAuthority build_command_authority(std::string_view update_domain) {
  window_shell::acl::CommandAuthority authority;
  authority.catalogue = build_permission_catalogue();
  authority.grants = build_grant_table(update_domain);
  return authority;
}

}  // namespace korvel::manifest
