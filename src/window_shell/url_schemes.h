#pragma once
// The URL schemes the window shell registers with the engine. They are named here only: the
// grant table's origin rules, every backend and the start-up page script all take them from
// here, so a page's calls and the origin they are judged by cannot drift apart.

#include <string>
#include <string_view>

namespace korvel::window_shell {

// Arrays rather than views so that a platform's C interface can take them as they are.
inline constexpr char kContentScheme[] = "korvel";  // serves the embedded web content
inline constexpr char kIpcScheme[] = "korvel-ipc";  // carries bridge calls from page script
inline constexpr char kSchemeHost[] = "localhost";  // the one host either scheme is used with

// "<scheme>://localhost", the base address under that scheme.
inline std::string scheme_base(std::string_view scheme) {
  return std::string(scheme) + "://" + kSchemeHost;
}

}  // namespace korvel::window_shell
