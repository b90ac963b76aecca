#pragma once
// Reading a command's named arguments, with the bridge's own argument error texts.

#include <string>
#include <string_view>

#include "window_shell/backend.h"
#include "window_shell/result.h"

namespace korvel::window_shell {

// The text a call is rejected with when `key` of `command` cannot be read.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view description);
std::string missing_key_description(std::string_view command, std::string_view key);
// How the JSON reader describes a value of the wrong type ("invalid type: integer `5`, ...").
std::string invalid_type_description(const Json& value, std::string_view expected);

// `args[key]` as a string, or the argument error for it.
Result<std::string> read_string_arg(const Json& args, std::string_view command,
                                    std::string_view key);

}  // namespace korvel::window_shell
