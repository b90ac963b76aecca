#include "window_shell/acl/call_origin.h"

#include <algorithm>

#include "window_shell/url_schemes.h"

namespace korvel::window_shell::acl {
namespace {

bool same_scheme_and_host(const net::Url& address, const net::Url& base) {
  return address.scheme() == base.scheme() && address.hostname() == base.hostname();
}

// Path containment on segment boundaries, so a base of "/app" does not take in "/application".
bool path_is_under(std::string_view path, std::string_view base_path) {
  if (base_path.empty() || base_path == "/") return true;
  if (!path.starts_with(base_path)) return false;
  return path.size() == base_path.size() || base_path.back() == '/' ||
         path[base_path.size()] == '/';
}

// Compared field by field rather than by serialisation prefix: "korvel://localhost" is a prefix
// of "korvel://localhost.evil.test" as text, yet not an address under it.
bool lies_under(const net::Url& address, const net::Url& base) {
  return same_scheme_and_host(address, base) && address.port() == base.port() &&
         path_is_under(address.pathname(), base.pathname());
}

bool is_embedded_content(const net::Url& address, const ContentOrigins& content) {
  if (content.embedded_base && same_scheme_and_host(address, *content.embedded_base)) return true;
  if (content.app_base && lies_under(address, *content.app_base)) return true;
  return std::find(content.content_schemes.begin(), content.content_schemes.end(),
                   address.scheme()) != content.content_schemes.end();
}

}  // namespace

const ContentOrigins& ContentOrigins::application() {
  static const ContentOrigins origins{
      net::Url::parse(scheme_base(kContentScheme)),
      net::Url::parse(scheme_base(kContentScheme)),
      {std::string(kContentScheme)},
  };
  return origins;
}

CallOrigin classify_call_origin(std::string_view engine_origin) {
  return classify_call_origin(engine_origin, ContentOrigins::application());
}

CallOrigin classify_call_origin(std::string_view engine_origin, const ContentOrigins& content) {
  std::optional<net::Url> address = net::Url::parse(engine_origin);
  if (address && is_embedded_content(*address, content)) return CallOrigin::embedded_content();
  return CallOrigin::remote_address(std::move(address));
}

}  // namespace korvel::window_shell::acl
