#include "shell/lifecycle.h"

#include "shell/main_window.h"

namespace korvel::shell {

void on_close_requested(const window_shell::Window& window, window_shell::WindowEvent& event) {
  if (event.kind() != window_shell::WindowEventKind::CloseRequested) return;
  // The veto comes first, so the window stays open even when hiding fails.
  event.veto_close();
  (void)window.hide();
}

void on_second_instance(window_shell::App& app, std::vector<std::string>, std::string) {
  // A second launch carries nothing the shell uses: it only asks for the window.
  show_main_window(app);
}

}  // namespace korvel::shell
