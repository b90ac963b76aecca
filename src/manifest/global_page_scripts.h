#pragma once
// The manifest's page scripts, in the order every page runs them after the window shell's own
// start-up script: the page API (`ShellBridge`), then the notification component's namespace.
// Their texts are embedded from src/window_shell/js/ when the program is built.

#include <string_view>
#include <vector>

namespace korvel::manifest {

std::vector<std::string_view> global_page_scripts();

}  // namespace korvel::manifest
