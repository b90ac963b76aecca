#include "net/update_host.h"

namespace korvel::net {

bool is_update_address(const Url& url, std::string_view update_domain) {
  if (url.scheme() != "https") return false;
  // IP addresses never name the platform, whatever their text looks like; an https URL always
  // has a host, but an empty one could only ever match an empty domain.
  if (url.host_kind() != HostKind::Domain || update_domain.empty()) return false;
  std::string host = url.hostname();
  if (host == update_domain) return true;
  return host.size() > update_domain.size() && host.ends_with(update_domain) &&
         host[host.size() - update_domain.size() - 1] == '.';
}

std::optional<std::string> checked_update_address(std::string_view text,
                                                  std::string_view update_domain) {
  std::optional<Url> url = Url::parse(text);
  if (!url || !is_update_address(*url, update_domain)) return std::nullopt;
  return url->href();
}

}  // namespace korvel::net
