#pragma once
// The window shell's own event commands (`plugin:event|...`): pages listen for, stop listening
// for and send events.

#include <string_view>

#include "window_shell/bridge/invocation.h"

namespace korvel::window_shell {

// Runs `name` (listen, unlisten, emit, emit_to) for the calling page; false for other names.
bool run_event_command(std::string_view name, Invocation& call);

}  // namespace korvel::window_shell
