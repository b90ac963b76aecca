#pragma once
// Special schemes and their default ports.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::net::url_detail {

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme; nullopt for "file" and every non-special scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace korvel::net::url_detail
