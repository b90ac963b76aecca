#pragma once
// Rules that hold for the whole run: closing hides, a second launch brings the window back.

#include <string>
#include <vector>

#include "window_shell/app.h"

namespace korvel::shell {

void on_close_requested(const window_shell::Window& window, window_shell::WindowEvent& event);

void on_second_instance(window_shell::App& app, std::vector<std::string> arguments,
                        std::string working_folder);

}  // namespace korvel::shell
