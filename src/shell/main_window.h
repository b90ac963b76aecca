#pragma once
// Window `main`, the tray and the way back to the window.

#include <string>

#include "shell/settings.h"
#include "window_shell/app.h"

namespace korvel::shell {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kTrayShowId = "show";
inline constexpr const char* kTrayQuitId = "quit";

// The setup hook: notification bookkeeping, window `main` on the portal, the tray.
window_shell::Status setup_shell(window_shell::App& app, const ShellSettings& settings);

// Shows, unminimises and focuses window `main`, each step's failure ignored; nothing when the
// window does not exist. Any thread.
void show_main_window(window_shell::App& app);

void on_tray_menu_event(window_shell::App& app, const std::string& item_id);

}  // namespace korvel::shell
