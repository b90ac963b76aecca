#pragma once
// Where a bridge call comes from, as the grant table judges it. The address is the one the engine
// stated for the calling frame; a value the page's own script put into the message never gets here.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/url.h"

namespace korvel::window_shell::acl {

struct CallOrigin {
  enum class Kind { EmbeddedContent, RemoteAddress };
  Kind kind = Kind::RemoteAddress;
  // RemoteAddress: the parsed address; absent when it did not parse ("null" among others), and
  // then no remote pattern matches it.
  std::optional<net::Url> address;

  static CallOrigin embedded_content() { return {Kind::EmbeddedContent, std::nullopt}; }
  static CallOrigin remote_address(std::optional<net::Url> address) {
    return {Kind::RemoteAddress, std::move(address)};
  }
  bool is_embedded_content() const { return kind == Kind::EmbeddedContent; }
};

// What counts as the application's own content.
struct ContentOrigins {
  std::optional<net::Url> embedded_base;     // same scheme and host name -> embedded content
  std::optional<net::Url> app_base;          // any address under it -> embedded content
  std::vector<std::string> content_schemes;  // any address of these schemes -> embedded content

  // This client's: the content scheme with host "localhost", which is also the application's base.
  static const ContentOrigins& application();
};

// Classifies the origin (or full address) the engine stated for a call.
CallOrigin classify_call_origin(std::string_view engine_origin);
CallOrigin classify_call_origin(std::string_view engine_origin, const ContentOrigins& content);

}  // namespace korvel::window_shell::acl
