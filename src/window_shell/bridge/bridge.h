#pragma once
// The bridge: every call a page makes passes these steps, in this order, before anything runs:
//   1. invoke key     a call without this run's key is dropped unanswered;
//   2. calling origin classified from what the engine stated, never from the page's data;
//   3. grant table    a call the table does not grant is refused, whatever its key;
//   4. handler        the window shell's own event and window commands, else the application's;
//   5. answer         through a responder that answers exactly once.

#include "window_shell/backend.h"
#include "window_shell/bridge/invocation.h"

namespace korvel::window_shell {

class App;

class Bridge {
 public:
  Bridge(App& app, CommandHandler handler) : app_(app), handler_(std::move(handler)) {}
  void on_call(IncomingCall call);

 private:
  void dispatch(Invocation& call);

  App& app_;
  CommandHandler handler_;
};

// "Command " + key + " not found": a granted key that no handler takes.
std::string not_found_text(std::string_view command);

}  // namespace korvel::window_shell
