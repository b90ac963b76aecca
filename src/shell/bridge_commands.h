#pragma once
// The shell's own bridge commands: desktop_notify, desktop_version, install_desktop_update.

#include <string>

#include "manifest/identity.h"
#include "shell/settings.h"
#include "window_shell/bridge/invocation.h"

namespace korvel::shell {

inline constexpr const char* kShellVersion = manifest::kVersion.data();

std::string desktop_version();

// The command handler: true when it took the call (and answers it), false for other names.
bool handle_bridge_command(window_shell::Invocation& call, const ShellSettings& settings);

}  // namespace korvel::shell
