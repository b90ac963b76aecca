/*
 * Claims the single-instance guard while the application is built. The first launch continues. A
 * later launch's arguments and working folder reach the callback on the asynchronous runtime, and
 * a launch that handed over ends through terminate.
 */
#include "window_shell/plugins/single_instance_plugin.h"

#include <cstdio>
#include <cstdlib>

#include "window_shell/app.h"

namespace korvel::window_shell {

SingleInstancePlugin::SingleInstancePlugin(Callback callback, Terminate terminate,
                                           std::string id_namespace)
    : callback_(std::move(callback)),
      terminate_(std::move(terminate)),
      id_namespace_(std::move(id_namespace)) {
  // By default terminate flushes all stdio streams before exiting, so buffered output of the
  // handed-over launch is not lost.
  if (!terminate_) {
    terminate_ = [](int code) {
      std::fflush(nullptr);
      std::exit(code);
    };
  }
}

Status SingleInstancePlugin::initialize(App& app) {
  // The callback is copied into the closure, so a later launch's call does not depend on this
  // plugin object. The work is spawned so the callback runs on the runtime, off the thread the
  // backend reports on.
  auto on_second_launch = [&app, callback = callback_](std::vector<std::string> arguments,
                                                       std::string working_folder) {
    app.runtime().spawn([&app, callback, arguments = std::move(arguments),
                         working_folder = std::move(working_folder)]() mutable {
      callback(app, std::move(arguments), std::move(working_folder));
    });
  };
  const InstanceClaim claim = app.backend().claim_single_instance(app.manifest().config.identifier,
                                                                  id_namespace_, on_second_launch);
  switch (claim.role) {
    case InstanceRole::Primary:
      break;
    case InstanceRole::HandedOver:
      // Exit code 0 treats handing over as success. If an injected terminate returns, initialize
      // still reports success.
      terminate_(0);
      break;
    case InstanceRole::Unguarded:
      // Not fatal: the application still runs, it just cannot hand later launches over.
      std::fprintf(stderr, "single-instance guard unavailable: %s\n", claim.diagnostic.c_str());
      break;
  }
  return {};
}

}  // namespace korvel::window_shell
