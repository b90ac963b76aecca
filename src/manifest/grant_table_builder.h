#pragma once
// The grant table: the capability's command keys, each with one grant for the embedded content and
// one per remote pattern, all for the capability's windows.

#include <string_view>

#include "window_shell/acl/grant_table.h"

namespace korvel::manifest {

// Throws std::runtime_error when `update_domain` is not a lower-case ASCII domain name without a
// trailing dot, or a pattern does not compile.
window_shell::acl::GrantTable build_grant_table(std::string_view update_domain);

}  // namespace korvel::manifest
