/*
 * Runs the bridge's event commands listen, unlisten, emit and emit_to against the application's
 * event registry. run_event_command returns false for any other name, so the caller can report it
 * as not found; for these four it always answers through the responder and returns true. Each
 * needs a valid event name first; listen and unlisten also need a handler id and the calling
 * document's token, and emit_to needs a target label.
 */
#include "window_shell/bridge/event_commands.h"

#include "window_shell/app.h"

namespace korvel::window_shell {
namespace {

std::optional<std::string> event_name(const Invocation& call, std::string& error) {
  const auto found = call.args.find("event");
  if (found == call.args.end() || !found->is_string()) {
    error = "invalid args for command `" + call.command + "`: `event` must be a string";
    return std::nullopt;
  }
  std::string name = found->get<std::string>();
  if (!is_valid_event_name(name)) {
    error = "invalid event name: " + name;
    return std::nullopt;
  }
  return name;
}

std::optional<std::uint64_t> handler_id(const Invocation& call, const char* key) {
  const auto found = call.args.find(key);
  // Only integers the JSON library holds as unsigned qualify; a negative or fractional id, or a
  // missing key, gives nothing.
  if (found == call.args.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

// A target is a label, or an object whose `label` names the window or web view.
std::optional<std::string> target_label(const Json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    const auto label = target.find("label");
    if (label != target.end() && label->is_string()) return label->get<std::string>();
  }
  return std::nullopt;
}

// The token of the calling document, which its internal script sends with every listen.
std::optional<std::string> document_token(const Invocation& call) {
  const auto found = call.args.find("document");
  if (found == call.args.end() || !found->is_string()) return std::nullopt;
  std::string token = found->get<std::string>();
  if (!is_valid_document_token(token)) return std::nullopt;
  return token;
}

Json payload_of(const Invocation& call) {
  const auto found = call.args.find("payload");
  // A missing payload becomes JSON null, so an emit without one still goes ahead.
  return found == call.args.end() ? Json() : *found;
}

}  // namespace

bool run_event_command(std::string_view name, Invocation& call) {
  if (name != "listen" && name != "unlisten" && name != "emit" && name != "emit_to") return false;
  std::string error;
  const auto event = event_name(call, error);
  if (!event) {
    call.responder.reject(error);
    return true;
  }
  EventRegistry& events = call.app.events();
  if (name == "listen" || name == "unlisten") {
    // listen carries the id under handler, unlisten under eventId.
    const auto id = handler_id(call, name == "listen" ? "handler" : "eventId");
    if (!id) {
      call.responder.reject("invalid args for command `" + call.command +
                            "`: the handler id must be a non-negative integer");
      return true;
    }
    const auto document = document_token(call);
    if (!document) {
      call.responder.reject("invalid args for command `" + call.command +
                            "`: `document` must be the calling document's token");
      return true;
    }
    if (name == "listen") {
      if (Status status = events.listen(call.webview_label, *document, *event, *id); !status) {
        call.responder.reject(status.error().message);
      } else {
        // listen answers with the id it registered, which the page later passes back to unlisten.
        call.responder.resolve(*id);
      }
    } else {
      events.unlisten(call.webview_label, *document, *event, *id);
      // unlisten resolves null without looking at anything the registry reports.
      call.responder.resolve(nullptr);
    }
    return true;
  }
  std::optional<std::string> target;
  if (name == "emit_to") {
    const auto found = call.args.find("target");
    // A missing target and one that is neither a string nor an object with a string label both end
    // up here.
    target = found == call.args.end() ? std::nullopt : target_label(*found);
    if (!target) {
      call.responder.reject("invalid args for command `" + call.command +
                            "`: `target` must name a window or web view");
      return true;
    }
  }
  // For emit the target stays empty, and the application's emit receives no target.
  if (Status status = call.app.emit(*event, payload_of(call), target); !status) {
    call.responder.reject(status.error().message);
  } else {
    call.responder.resolve(nullptr);
  }
  return true;
}

}  // namespace korvel::window_shell
