#pragma once
// The window shell's own window commands (`plugin:window|...`). Each acts on, or asks about,
// the window of the calling page: a window named in the arguments plays no part.

#include <string_view>

#include "window_shell/bridge/invocation.h"

namespace korvel::window_shell {

bool run_window_command(std::string_view name, Invocation& call);

}  // namespace korvel::window_shell
