#pragma once
// The URL Standard's percent-encode sets (decoding is net/percent_decode.h).

#include <string>
#include <string_view>

namespace korvel::net::url_detail {

enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` (UTF-8) to `out`, every byte in `set` written as "%XX". Bytes of a non-ASCII
// code point are always in every set, so encoding byte by byte equals the standard's
// "UTF-8 percent-encode" of each code point.
void percent_encode_append(std::string_view input, EncodeSet set, std::string& out);

}  // namespace korvel::net::url_detail
