#pragma once
// The URL Standard's percent-encode sets and the percent-decoding of byte sequences.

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

// "percent-decode": "%XX" with two hex digits becomes that byte; anything else is kept.
std::string percent_decode(std::string_view input);

// Replaces every ill-formed UTF-8 sequence by U+FFFD, as converting to a USVString and
// "UTF-8 decode without BOM" both do.
std::string to_well_formed_utf8(std::string_view input);

}  // namespace korvel::net::url_detail
