// The grant table's remote patterns: a constructor string with the grant table's defaults for
// parts it leaves out, compiled once when the table is built.

#include "net/url_pattern.h"

namespace korvel::net {

RemotePattern::RemotePattern(std::string text, UrlPattern pattern)
    : text_(std::move(text)), pattern_(std::move(pattern)) {}

std::optional<RemotePattern> RemotePattern::read(std::string_view text) {
  std::optional<UrlPatternInit> init = UrlPattern::parse_constructor_string(text);
  if (!init) return std::nullopt;
  using Part = UrlPatternPart;
  // A host name without a port admits only the scheme's default port.
  // emplace(), not assignment of a short literal, which GCC 12 at -O3 flags falsely
  // (-Wrestrict).
  if ((*init)[Part::Hostname] && !(*init)[Part::Port]) (*init)[Part::Port].emplace();
  for (Part part : {Part::Search, Part::Hash}) {
    if (!(*init)[part] || (*init)[part]->empty()) (*init)[part].emplace(1, '*');
  }
  const std::optional<std::string>& path = (*init)[Part::Pathname];
  if (!path || path->empty() || *path == "/") (*init)[Part::Pathname].emplace(1, '*');
  // Parts still missing (user name, password) become "*" when compiled.
  std::optional<UrlPattern> pattern = UrlPattern::compile(*init);
  if (!pattern) return std::nullopt;
  return RemotePattern(std::string(text), std::move(*pattern));
}

bool RemotePattern::test(const Url& address) const { return pattern_.test(address); }

}  // namespace korvel::net
