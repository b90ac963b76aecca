#pragma once
// A URL as the WHATWG URL Standard defines it: parsed once, then read through the same getters a
// browser's URL object offers. Every decision about a page's rights or an update host is made on
// this parsed form, never on the text it came from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::net {

enum class HostKind { None, Empty, Domain, IPv4, IPv6, Opaque };

class Url {
 public:
  // The WHATWG basic URL parser; nothing on failure. Never throws, never UB.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }    // serialisation
  std::string protocol() const;                        // "https:"
  std::string_view scheme() const { return scheme_; }  // "https"
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;      // hostname[:port]
  std::string hostname() const;  // IPv6 in brackets
  std::string port() const;      // "" when default/absent
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;
  std::string origin() const;  // "https://a.b" or "null"
  HostKind host_kind() const { return host_kind_; }
  bool is_special() const;

 private:
  friend class UrlParser;
  Url() = default;
  friend class UrlSerializer;

  // The record's fields, named as the standard names them.
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host; nullopt is the standard's null
  HostKind host_kind_ = HostKind::None;
  std::optional<std::uint16_t> port_;
  bool has_opaque_path_ = false;
  std::string opaque_path_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

}  // namespace korvel::net
