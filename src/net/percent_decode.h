#pragma once
// Percent-decoding as the WHATWG URL Standard defines it: "%" and two hex digits become that
// byte; any other "%" stays as it is. The result is bytes, not necessarily UTF-8.

#include <string>
#include <string_view>

namespace korvel::net {

std::string percent_decode(std::string_view input);

}  // namespace korvel::net
