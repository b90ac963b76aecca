#include "net/url_pattern/canonicalize.h"

#include <algorithm>

#include "net/url.h"
#include "net/url/host.h"
#include "net/url/percent_encode.h"
#include "net/url/scheme.h"
#include "net/utf8.h"

namespace korvel::net::pattern_detail {

using url_detail::EncodeSet;

namespace {

std::string encoded(std::string_view value, EncodeSet set) {
  std::string out;
  url_detail::percent_encode_append(replace_invalid_utf8(value), set, out);
  return out;
}

}  // namespace

bool is_special_scheme_name(std::string_view scheme) {
  return url_detail::is_special_scheme(scheme);
}

std::optional<std::uint16_t> default_port_of(std::string_view scheme) {
  return url_detail::default_port(scheme);
}

std::optional<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::optional<Url> url = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!url) return std::nullopt;
  return std::string(url->scheme());
}

std::optional<std::string> canonicalize_username(std::string_view value) {
  return encoded(value, EncodeSet::Userinfo);
}

std::optional<std::string> canonicalize_password(std::string_view value) {
  return encoded(value, EncodeSet::Userinfo);
}

namespace {

std::string without_tabs_and_newlines(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> canonicalize_hostname(std::string_view value,
                                                 std::string_view protocol) {
  if (value.empty()) return std::string();
  bool special = protocol.empty() || url_detail::is_special_scheme(protocol);
  std::string text = without_tabs_and_newlines(value);
  // As the parser's host state: a ":" outside brackets would start a port, which a host name
  // cannot hold; the end of the authority ends the host name and the rest is not looked at.
  bool inside_brackets = false;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    char c = text[end];
    if (c == ':' && !inside_brackets) return std::nullopt;
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  text.resize(end);
  if (text.empty()) return special ? std::nullopt : std::optional<std::string>("");
  std::optional<url_detail::ParsedHost> host = url_detail::parse_host(text, !special);
  if (!host) return std::nullopt;
  return host->serialized;
}

std::optional<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return std::nullopt;
    result += static_cast<char>(c >= 'A' && c <= 'F' ? c + ('a' - 'A') : c);
  }
  return result;
}

std::optional<std::string> canonicalize_port(std::string_view value, std::string_view protocol) {
  if (value.empty()) return std::string();
  // As the parser's port state: the leading digits are the port, whatever follows them.
  std::string text = without_tabs_and_newlines(value);
  unsigned port = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    port = port * 10 + static_cast<unsigned>(text[digits] - '0');
    if (port > 65535) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (!protocol.empty() && url_detail::default_port(protocol) == port) return std::string();
  return std::to_string(port);
}

std::optional<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A path that does not start with "/" is parsed behind "/-" and the two are cut off again, so
  // that dot segments and encoding apply without making it absolute.
  bool leading_slash = value.front() == '/';
  std::string path = leading_slash ? std::string(value) : "/-" + std::string(value);
  std::string escaped;
  for (char c : path) {
    if (c == '?') {
      escaped += "%3F";
    } else if (c == '#') {
      escaped += "%23";
    } else if (static_cast<unsigned char>(c) <= 0x20 && c != '\t' && c != '\n' && c != '\r') {
      // The parser would strip these at the ends of a whole URL; inside a path they are
      // encoded. Tabs and newlines are dropped either way.
      url_detail::percent_encode_append(std::string_view(&c, 1), EncodeSet::Path, escaped);
    } else {
      escaped += c;
    }
  }
  std::optional<Url> url = Url::parse("http://dummy.invalid" + escaped);
  if (!url) return std::nullopt;
  std::string result = url->pathname();
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

std::optional<std::string> canonicalize_opaque_pathname(std::string_view value) {
  return encoded(value, EncodeSet::C0Control);
}

std::optional<std::string> canonicalize_search(std::string_view value) {
  return encoded(value, EncodeSet::Query);
}

std::optional<std::string> canonicalize_hash(std::string_view value) {
  return encoded(value, EncodeSet::Fragment);
}

}  // namespace korvel::net::pattern_detail
