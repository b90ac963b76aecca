#pragma once
// The window shell's own start-up script (js/internal_bridge.js), which every backend injects
// first, at document start, into the main frame of each web view.

#include <string>
#include <string_view>

namespace korvel::window_shell {

// The script as embedded at build time, with its placeholders for the invoke key and the bridge
// scheme still in it.
std::string_view internal_bridge_script_source();

// The script ready to inject: the invoke key and the bridge scheme written in as JavaScript
// string literals.
std::string internal_bridge_script(std::string_view invoke_key);

}  // namespace korvel::window_shell
