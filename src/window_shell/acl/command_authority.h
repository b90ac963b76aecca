#pragma once
// The application's command authority: the permission catalogue it was resolved from, and the
// grant table that decides every bridge call.

#include <string>
#include <string_view>

#include "window_shell/acl/call_origin.h"
#include "window_shell/acl/grant_table.h"
#include "window_shell/acl/permission_catalogue.h"

namespace korvel::window_shell::acl {

struct CommandAuthority {
  PermissionCatalogue catalogue;  // kept as the record; never read while the client runs
  GrantTable grants;
};

// The answer to a refused call: "Command " + the key exactly as the page sent it + " not allowed by
// ACL". A key no handler knows gets the same answer, so a page cannot probe which commands exist.
std::string refusal_text(std::string_view key);

}  // namespace korvel::window_shell::acl
