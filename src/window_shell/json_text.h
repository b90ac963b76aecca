#pragma once
// JSON text as the bridge carries it. Invalid UTF-8 inside a string is replaced rather than
// thrown on: a value built from outside input must never end the program while it is written.

#include <string>

#include "window_shell/backend.h"

namespace korvel::window_shell {

inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace korvel::window_shell
