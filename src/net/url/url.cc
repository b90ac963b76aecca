// The URL serializer and the getters of a parsed URL (the standard's URL API).

#include <string>

#include "net/url.h"
#include "net/url/scheme.h"
#include "net/url/serializer.h"

namespace korvel::net {

std::string UrlSerializer::serialize_path(const Url& url) {
  if (url.has_opaque_path_) return url.opaque_path_;
  std::string output;
  for (const std::string& segment : url.path_) {
    output += '/';
    output += segment;
  }
  return output;
}

std::string UrlSerializer::serialize(const Url& url) {
  std::string output = url.scheme_ + ":";
  if (url.host_) {
    output += "//";
    if (!url.username_.empty() || !url.password_.empty()) {
      output += url.username_;
      if (!url.password_.empty()) {
        output += ':';
        output += url.password_;
      }
      output += '@';
    }
    output += *url.host_;
    // Appended, not '":" + std::string': GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
    if (url.port_) {
      output += ':';
      output += std::to_string(*url.port_);
    }
  }
  // "If url's host is null, url does not have an opaque path, url's path's size is greater than
  // 1, and url's path[0] is the empty string, then append U+002F (/) followed by U+002E (.)":
  // without it "web+demo:/.//not-a-host/" would read back with a host.
  if (!url.host_ && !url.has_opaque_path_ && url.path_.size() > 1 && url.path_[0].empty()) {
    output += "/.";
  }
  output += serialize_path(url);
  if (url.query_) output += "?" + *url.query_;
  if (url.fragment_) output += "#" + *url.fragment_;
  return output;
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(std::string()); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const { return UrlSerializer::serialize_path(*this); }

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

bool Url::is_special() const { return url_detail::is_special_scheme(scheme_); }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the URL in its path, when that is an http(s) URL.
    std::optional<Url> path_url = Url::parse(pathname());
    if (path_url && (path_url->scheme_ == "http" || path_url->scheme_ == "https")) {
      return path_url->origin();
    }
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss") {
    return scheme_ + "://" + host();
  }
  // "file" is left to the implementation: an opaque origin, like every other scheme.
  return "null";
}

}  // namespace korvel::net
