#include "shell/shell_main.h"

#include <cstdio>

#include "shell/bridge_commands.h"
#include "shell/lifecycle.h"
#include "shell/main_window.h"
#include "shell/manifest_thread.h"
#include "window_shell/app.h"
#include "window_shell/plugins/notification_plugin.h"
#include "window_shell/plugins/single_instance_plugin.h"

namespace korvel::shell {
namespace {

// The product's reversed domain, under which platform names are made for an identifier that
// has only one label.
constexpr char kProductNamespace[] = "com.korvel";

int fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return window_shell::kFatalExitStatus;
}

}  // namespace

window_shell::Result<std::unique_ptr<window_shell::App>> build_shell_app(ShellParts parts) {
  // 1. The builder draws this run's invoke key.
  auto builder = window_shell::Builder::create(std::move(parts.backend), parts.entropy);
  if (!builder) {
    return window_shell::make_error("failed to run KORVEL desktop: " + builder.error().message);
  }

  const ShellSettings settings = parts.settings;
  builder
      .value()
      // 2 and 3. The platform components, initialised in this order when the app is built.
      .plugin(std::make_unique<window_shell::NotificationPlugin>())
      .plugin(std::make_unique<window_shell::SingleInstancePlugin>(
          &on_second_instance, parts.terminate, kProductNamespace))
      // 4 to 6. Handler and hooks.
      .invoke_handler([settings](window_shell::Invocation& call) {
        return handle_bridge_command(call, settings);
      })
      .setup([settings](window_shell::App& app) { return setup_shell(app, settings); })
      .on_window_event(&on_close_requested)
      .argv(std::move(parts.argv));

  // 7. The manifest, built on its own thread.
  auto manifest = build_manifest_on_thread(parts.build_manifest);
  if (!manifest) return manifest.error();

  // 8. The application; in a second launch the single-instance guard ends the process here.
  auto app = std::move(builder.value()).build(std::move(manifest).value());
  if (!app) return window_shell::make_error("failed to run KORVEL desktop: " + app.error().message);
  return app;
}

int run_shell(ShellParts parts) {
  auto app = build_shell_app(std::move(parts));
  if (!app) return fatal(app.error().message);
  // 9. The event loop; the setup hook runs on its ready event.
  return app.value()->run();
}

}  // namespace korvel::shell
