#include "window_shell/bus_name.h"

namespace korvel::window_shell {
namespace {

// `_` introduces an escape and is never written for itself, so every name reads back as exactly
// one id: a letter, digit or `-` stands for itself, `.` separates elements, and `_` with two
// upper-case hex digits stands for that byte. An element `_` alone is never written by the
// escape, which is what marks a name placed under the namespace.
constexpr char kEscape = '_';

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

void append_escaped(std::string& name, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  name += kEscape;
  name += kHex[byte >> 4];
  name += kHex[byte & 0xF];
}

// The id's bytes as bus-name elements; the result may be a single element.
std::string escaped(std::string_view app_id) {
  std::string name;
  bool element_start = true;
  for (std::size_t i = 0; i < app_id.size(); ++i) {
    const char c = app_id[i];
    const bool last = i + 1 == app_id.size();
    if (c == '.' && !element_start && !last) {
      name += '.';
      element_start = true;
    } else if (is_ascii_alpha(c) || c == '-' || (is_ascii_digit(c) && !element_start)) {
      name += c;
      element_start = false;
    } else {
      // An empty element (a leading, doubled or final dot), a digit opening an element, or a
      // byte a bus name cannot hold.
      append_escaped(name, c);
      element_start = false;
    }
  }
  return name;
}

}  // namespace

std::string bus_name_for(std::string_view app_id, std::string_view id_namespace) {
  std::string name = escaped(app_id);
  if (name.find('.') != std::string::npos) return name;
  std::string placed(id_namespace);
  placed += '.';
  placed += kEscape;
  if (!name.empty()) placed += '.' + name;
  return placed;
}

}  // namespace korvel::window_shell
