// The host parser: bracketed IPv6, opaque hosts of non-special URLs, and domains, which go
// through percent-decoding and domain to ASCII and may turn out to be IPv4 addresses.

#include "net/url/host.h"

#include "net/percent_decode.h"
#include "net/url/percent_encode.h"
#include "net/utf8.h"

namespace korvel::net::url_detail {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

namespace {

// The opaque-host parser.
std::optional<ParsedHost> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  ParsedHost host{HostKind::Opaque, {}};
  percent_encode_append(input, EncodeSet::C0Control, host.serialized);
  if (host.serialized.empty()) host.kind = HostKind::Empty;
  return host;
}

}  // namespace

std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
  // "If input starts with U+005B ([), then: if input does not end with U+005D (]), failure;
  // return the result of IPv6 parsing input with its leading [ and trailing ] removed."
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    // Appended, not '"[" + std::string': GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
    std::string bracketed(1, '[');
    bracketed += serialize_ipv6(*address);
    bracketed += ']';
    return ParsedHost{HostKind::IPv6, std::move(bracketed)};
  }
  if (is_opaque) return parse_opaque_host(input);
  // "Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  // input."
  std::string domain = replace_invalid_utf8(percent_decode(input));
  std::optional<std::string> ascii_domain = domain_to_ascii(domain, false);
  if (!ascii_domain) return std::nullopt;
  if (ends_in_a_number(*ascii_domain)) {
    std::optional<std::uint32_t> address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return ParsedHost{HostKind::IPv4, serialize_ipv4(*address)};
  }
  return ParsedHost{HostKind::Domain, std::move(*ascii_domain)};
}

}  // namespace korvel::net::url_detail
