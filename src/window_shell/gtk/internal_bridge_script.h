#pragma once
// The window shell's own start-up script (js/internal_bridge.js), embedded at build time. Its
// invoke-key placeholder is filled in when the backend starts.

#include <string_view>

namespace korvel::window_shell::gtk {

std::string_view internal_bridge_script();

}  // namespace korvel::window_shell::gtk
