/*
 * Builds the bridge's argument error texts and reads one string argument with them.
 * read_string_arg checks that the arguments are an object holding the key with a string value;
 * otherwise it returns invalid_args_text wrapped around either the missing-key or the wrong-type
 * description.
 */
#include "window_shell/bridge/args.h"

#include <sstream>

namespace korvel::window_shell {

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view description) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(description);
  return text;
}

std::string missing_key_description(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

namespace {

// Names the value's type and, for scalars, its text, as in integer `5`, boolean `true` or string
// "a" (dump keeps the quotes); arrays and objects are named only as sequence and map.
std::string unexpected_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      std::ostringstream out;
      out << value.get<double>();
      return "floating point `" + out.str() + "`";
    }
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string invalid_type_description(const Json& value, std::string_view expected) {
  std::string text = "invalid type: " + unexpected_value(value) + ", expected ";
  text.append(expected);
  return text;
}

Result<std::string> read_string_arg(const Json& args, std::string_view command,
                                    std::string_view key) {
  // find is called only on an object; a non-object gets end(), so both cases share the missing-key
  // error.
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || found == args.end()) {
    // For key path of command open this gives "invalid args `path` for command `open`: command
    // open missing required key path".
    return make_error(invalid_args_text(command, key, missing_key_description(command, key)));
  }
  if (!found->is_string()) {
    return make_error(
        invalid_args_text(command, key, invalid_type_description(*found, "a string")));
  }
  return found->get<std::string>();
}

}  // namespace korvel::window_shell
