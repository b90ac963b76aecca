/*
 * Escapes a notification body by replacing &, < and > with entities and copying every other byte,
 * quotes included, unchanged.
 */
#include "window_shell/notification_markup.h"

namespace korvel::window_shell {

std::string escape_body_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace korvel::window_shell
