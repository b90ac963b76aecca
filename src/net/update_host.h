#pragma once
// Which hosts an update package may be downloaded from.

#include <optional>
#include <string>
#include <string_view>

#include "net/url.h"

namespace korvel::net {

// The address an update package may come from: scheme exactly "https", a host, the host equal
// byte for byte to `update_domain` or ending with "." + update_domain; an IP address never matches.
bool is_update_address(const Url& url, std::string_view update_domain);

// Parses `text` and, only when it passes is_update_address, gives the serialisation (href) that an
// HTTP client must be handed (never the original text), so the checker and the client cannot
// disagree about the host.
std::optional<std::string> checked_update_address(std::string_view text,
                                                  std::string_view update_domain);

}  // namespace korvel::net
