#pragma once
// A bridge call that passed the invoke key and the grant table, as command handlers see it.

#include <string>
#include <vector>

#include "window_shell/acl/command_authority.h"
#include "window_shell/backend.h"
#include "window_shell/bridge/call_responder.h"

namespace korvel::window_shell {

class App;

struct Invocation {
  App& app;
  std::string command;  // the key exactly as the page sent it
  Json args;            // always a JSON object
  std::string window_label;
  std::string webview_label;
  acl::CallOrigin origin;
  std::vector<const acl::CommandGrant*> grants;
  CallResponder responder;
};

// Returns true when it took the call (and will answer it), false when it does not know it.
using CommandHandler = std::function<bool(Invocation& call)>;

}  // namespace korvel::window_shell
