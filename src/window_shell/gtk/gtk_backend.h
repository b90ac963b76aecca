#pragma once
// The GTK 3 + WebKitGTK backend of the window shell.

#include <memory>

#include "window_shell/backend.h"

namespace korvel::window_shell {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace korvel::window_shell
