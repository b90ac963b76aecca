#pragma once
// Hands install_desktop_update, unread, to a task on the asynchronous runtime.

#include "shell/settings.h"
#include "window_shell/bridge/invocation.h"

namespace korvel::shell {

inline constexpr const char* kUpdateProgressEvent = "desktop-update-progress";

void start_update_task(window_shell::Invocation& call, const ShellSettings& settings);

}  // namespace korvel::shell
