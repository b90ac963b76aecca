#include "window_shell/bridge/bridge.h"

#include "window_shell/app.h"
#include "window_shell/bridge/event_commands.h"
#include "window_shell/bridge/window_commands.h"
#include "window_shell/invoke_key.h"

namespace korvel::window_shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Deeper than any command's arguments need. Writing a value back out (an event's payload, say)
// recurses once per level, so unbounded nesting from a page would exhaust the stack.
constexpr std::size_t kMaxArgsDepth = 512;

// Whether `text` nests arrays and objects deeper than `limit`; strings are skipped whole.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Arguments travel as JSON text; anything but an object is not a call the bridge can make.
std::optional<Json> parse_args(const std::string& text) {
  if (text.empty()) return Json::object();
  if (nests_deeper_than(text, kMaxArgsDepth)) return std::nullopt;
  Json args = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded() || !args.is_object()) return std::nullopt;
  return args;
}

}  // namespace

std::string not_found_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

void Bridge::on_call(IncomingCall call) {
  // 1. Invoke key.
  if (!invoke_key_matches(app_.invoke_key(), call.invoke_key)) {
    call.reply->drop();
    return;
  }
  CallResponder responder(
      std::move(call.reply), app_.backend(),
      [&app = app_, webview = call.webview_label](std::function<void()> answer) {
        app.answer_after_events(webview, std::move(answer));
      });

  // 2. Calling origin.
  acl::CallOrigin origin = acl::classify_call_origin(call.origin);

  // 3. Grant table. A key that was not valid Unicode names no command, whatever its
  // replacement characters make it resemble.
  auto grants = call.command_is_unicode
                    ? app_.manifest().authority.grants.resolve(call.command, call.window_label,
                                                               call.webview_label, origin)
                    : std::nullopt;
  if (!grants) {
    responder.refuse(acl::refusal_text(call.command));
    return;
  }

  auto args = parse_args(call.args_json);
  if (!args) {
    responder.reject("invalid args for command `" + call.command +
                     "`: not a JSON object of at most 512 levels");
    return;
  }
  Invocation invocation{app_,
                        std::move(call.command),
                        std::move(*args),
                        std::move(call.window_label),
                        std::move(call.webview_label),
                        std::move(origin),
                        std::move(*grants),
                        std::move(responder)};
  // 4. Handler; 5. its answer goes through the responder.
  dispatch(invocation);
}

void Bridge::dispatch(Invocation& call) {
  const std::string_view key = call.command;
  if (key.starts_with(kPluginPrefix)) {
    const std::string_view rest = key.substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    const std::string_view family = rest.substr(0, bar);
    const std::string_view name = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
    bool handled = false;
    if (family == "event") handled = run_event_command(name, call);
    if (family == "window") handled = run_window_command(name, call);
    if (!handled) call.responder.reject(not_found_text(key));
    return;
  }
  if (!handler_(call)) call.responder.reject(not_found_text(key));
}

}  // namespace korvel::window_shell
