#pragma once
// Host parsing and serialising (URL Standard, "Hosts (domains and IP addresses)").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/url.h"

namespace korvel::net::url_detail {

struct ParsedHost {
  HostKind kind;
  std::string serialized;  // the host serializer's output: "[::1]", "10.0.0.1", "xn--..."
};

// The host parser; `is_opaque` is true for the host of a non-special URL.
std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque);

// "domain to ASCII" with UTS #46 (ICU); `be_strict` is false everywhere the URL parser calls it.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

bool ends_in_a_number(std::string_view input);
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

using Ipv6Address = std::array<std::uint16_t, 8>;
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
std::string serialize_ipv6(const Ipv6Address& address);

bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace korvel::net::url_detail
