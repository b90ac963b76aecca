#pragma once
// Text repair for bytes that should be UTF-8: every maximal invalid subsequence becomes one
// U+FFFD, as the WHATWG Encoding Standard's UTF-8 decoder does. Valid input comes back unchanged
// (a byte-order mark included).

#include <string>
#include <string_view>

namespace korvel::net {

std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace korvel::net
