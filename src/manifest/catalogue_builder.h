#pragma once
// The permission catalogue, from the tables generated out of manifest/permissions/.

#include "window_shell/acl/permission_catalogue.h"

namespace korvel::manifest {

window_shell::acl::PermissionCatalogue build_permission_catalogue();

}  // namespace korvel::manifest
