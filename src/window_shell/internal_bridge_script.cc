#include "window_shell/internal_bridge_script.h"

#include <nlohmann/json.hpp>

#include "window_shell/url_schemes.h"

namespace korvel::window_shell {
namespace {

// Written as a JSON string, which is a JavaScript string literal; text that is not UTF-8 is
// replaced rather than thrown over.
std::string string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string internal_bridge_script(std::string_view invoke_key) {
  std::string text(internal_bridge_script_source());
  replace_all(text, "\"@KORVEL_INVOKE_KEY@\"", string_literal(invoke_key));
  replace_all(text, "\"@KORVEL_IPC_SCHEME@\"", string_literal(kIpcScheme));
  return text;
}

}  // namespace korvel::window_shell
