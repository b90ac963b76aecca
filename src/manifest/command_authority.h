#pragma once
// The application's command authority: its permission catalogue and the grant table resolved from
// the capability.

#include <string_view>

#include "window_shell/acl/command_authority.h"

namespace korvel::manifest {

// Builds the catalogue, then the grant table whose remote origins are the https pages of
// `update_domain` and of the hosts under it. Throws std::runtime_error when the domain is not a
// lower-case ASCII domain name or a pattern does not compile.
window_shell::acl::CommandAuthority build_command_authority(std::string_view update_domain);

}  // namespace korvel::manifest
