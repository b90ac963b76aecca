#include "shell/shell_main.h"

#include <cstdio>

#include "shell/bridge_commands.h"
#include "shell/lifecycle.h"
#include "shell/main_window.h"
#include "shell/manifest_thread.h"
#include "shell/notifications.h"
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
  // The builder comes first: it draws this run's invoke key, which every later part relies on.
  auto builder = window_shell::Builder::create(std::move(parts.backend), parts.entropy);
  if (!builder) {
    return window_shell::make_error("failed to run KORVEL desktop: " + builder.error().message);
  }

  const ShellSettings settings = parts.settings;
  builder
      .value()
      // Plugins start in the order added, while the app is built: the notification component,
      // then the single-instance guard, which in a second launch ends the process there.
      .plugin(std::make_unique<window_shell::NotificationPlugin>(
          window_shell::NotificationPlugin::Texts{kNotificationOpenLabel,
                                                  kNotificationExtraPrefix}))
      .plugin(std::make_unique<window_shell::SingleInstancePlugin>(
          &on_second_instance, parts.terminate, kProductNamespace))
      .invoke_handler([settings](window_shell::Invocation& call) {
        return handle_bridge_command(call, settings);
      })
      .setup([settings](window_shell::App& app) { return setup_shell(app, settings); })
      .on_window_event(&on_close_requested)
      .argv(std::move(parts.argv));

  // The manifest is built on a thread of its own and joined; its failure has its own notice.
  auto manifest = build_manifest_on_thread(parts.build_manifest);
  if (!manifest) return manifest.error();

  auto app = std::move(builder.value()).build(std::move(manifest).value());
  if (!app) return window_shell::make_error("failed to run KORVEL desktop: " + app.error().message);
  return app;
}

int run_shell(ShellParts parts) {
  auto app = build_shell_app(std::move(parts));
  if (!app) return fatal(app.error().message);
  // The setup hook runs once the loop is ready, so windows and tray exist only in a running loop.
  return app.value()->run();
}

}  // namespace korvel::shell
