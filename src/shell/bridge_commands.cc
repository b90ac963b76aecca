#include "shell/bridge_commands.h"

#include "shell/notifications.h"
#include "shell/update_command.h"
#include "window_shell/app.h"
#include "window_shell/bridge/args.h"

namespace korvel::shell {
namespace {

void run_desktop_notify(window_shell::Invocation& call) {
  // Read in this order; the first argument that cannot be read decides the answer, and then
  // no id is used, nothing is stored and nothing is shown.
  std::string texts[3];
  const char* keys[3] = {"title", "body", "link"};
  for (int i = 0; i < 3; ++i) {
    auto value = window_shell::read_string_arg(call.args, "desktop_notify", keys[i]);
    if (!value) {
      call.responder.reject(value.error().message);
      return;
    }
    texts[i] = std::move(value).value();
  }
  // Answered when the desktop has answered; the main thread goes on meanwhile.
  desktop_notify(call.app, texts[0], texts[1], texts[2],
                 [responder = call.responder](const window_shell::Status& shown) {
                   if (shown) {
                     responder.resolve(nullptr);
                   } else {
                     responder.reject(shown.error().message);
                   }
                 });
}

}  // namespace

std::string desktop_version() { return kShellVersion; }

bool handle_bridge_command(window_shell::Invocation& call, const ShellSettings& settings) {
  if (call.command == "desktop_version") {
    call.responder.resolve(desktop_version());
    return true;
  }
  if (call.command == "install_desktop_update") {
    start_update_task(call, settings);
    return true;
  }
  if (call.command == "desktop_notify") {
    run_desktop_notify(call);
    return true;
  }
  return false;
}

}  // namespace korvel::shell
