#pragma once
// The URL Pattern standard's canonicalisation of component values: the URL parser's rules applied
// to one component alone, used for a pattern's fixed text and for dictionary inputs.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::net::pattern_detail {

std::optional<std::string> canonicalize_protocol(std::string_view value);
std::optional<std::string> canonicalize_username(std::string_view value);
std::optional<std::string> canonicalize_password(std::string_view value);
// `protocol` decides between a domain and an opaque host; empty counts as special.
std::optional<std::string> canonicalize_hostname(std::string_view value, std::string_view protocol);
std::optional<std::string> canonicalize_ipv6_hostname(std::string_view value);
std::optional<std::string> canonicalize_port(std::string_view value, std::string_view protocol);
std::optional<std::string> canonicalize_pathname(std::string_view value);
std::optional<std::string> canonicalize_opaque_pathname(std::string_view value);
std::optional<std::string> canonicalize_search(std::string_view value);
std::optional<std::string> canonicalize_hash(std::string_view value);

bool is_special_scheme_name(std::string_view scheme);
std::optional<std::uint16_t> default_port_of(std::string_view scheme);

}  // namespace korvel::net::pattern_detail
