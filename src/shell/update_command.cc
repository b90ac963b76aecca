/*
 * Runs install_desktop_update on the application's asynchronous runtime and settles the bridge
 * call with its outcome: resolved when it succeeds, rejected otherwise.
 */
#include "shell/update_command.h"

#include "shell/update/install_desktop_update.h"
#include "window_shell/app.h"

namespace korvel::shell {

void start_update_task(window_shell::Invocation& call, const ShellSettings& settings) {
  window_shell::App& app = call.app;
  UpdateEnvironment environment;
  environment.update_domain = settings.update_domain;
  environment.emit_progress = [&app](const window_shell::Json& payload) {
    (void)app.emit(kUpdateProgressEvent, payload);
  };
  environment.request_exit = [&app](int code) { app.exit(code); };
  environment.stop = app.exit_token();
  // The lambdas hold `app` by reference; App destroys its runtime before its other members, so
  // tasks never outlive it.
  app.runtime().spawn(
      [args = call.args, responder = call.responder, environment = std::move(environment)] {
        const UpdateOutcome outcome = install_desktop_update(args, environment);
        if (outcome.ok) {
          responder.resolve(outcome.text);
        } else {
          responder.reject(outcome.text);
        }
      });
}

}  // namespace korvel::shell
