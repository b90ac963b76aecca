#pragma once
// The desktop shell's entry: configures the window shell, builds the manifest on its own
// thread, builds the application and runs the event loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "window_shell/app.h"
#include "window_shell/backend.h"
#include "window_shell/context.h"
#include "window_shell/invoke_key.h"

namespace korvel::shell {

struct ShellParts {
  std::unique_ptr<window_shell::Backend> backend;
  ShellSettings settings;
  std::vector<std::string> argv;
  std::function<window_shell::AppManifest()> build_manifest;
  window_shell::EntropySource entropy = window_shell::system_entropy();
  // How a launch that handed over to the running instance ends (the process's exit).
  std::function<void(int)> terminate;
};

// Start-up up to a built application whose loop has not run yet. The error is the fatal message.
window_shell::Result<std::unique_ptr<window_shell::App>> build_shell_app(ShellParts parts);

// The whole run. Returns the process's exit status: the exit request's code, or 101 after a
// fatal error (whose message went to the standard error stream).
int run_shell(ShellParts parts);

}  // namespace korvel::shell
