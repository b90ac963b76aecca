#pragma once
// The session-bus name that stands for an application id, for backends whose single-instance
// guard is a well-known name on the bus.

#include <string>
#include <string_view>

namespace korvel::window_shell {

// A valid bus name (D-Bus specification, "Valid Bus Names": elements of [A-Za-z0-9_-], none
// empty or starting with a digit, at least two) such that different ids never share one. An id
// that yields a single element is placed under `id_namespace`, itself a valid bus name.
// Names past the bus's 255-byte limit are returned as they are; the bus refuses them.
std::string bus_name_for(std::string_view app_id, std::string_view id_namespace);

}  // namespace korvel::window_shell
