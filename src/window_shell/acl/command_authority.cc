/*
 * Builds the text returned for a call the grant table refuses.
 */
#include "window_shell/acl/command_authority.h"

namespace korvel::window_shell::acl {

std::string refusal_text(std::string_view key) {
  std::string text = "Command ";
  text.append(key);
  text.append(" not allowed by ACL");
  return text;
}

}  // namespace korvel::window_shell::acl
