/*
 * Builds one 256-entry table per percent-encode set at compile time, each table saying which bytes
 * the set covers and each extending an earlier one. Appending then writes every covered byte as
 * '%' plus two uppercase hex digits. set_of maps an EncodeSet to its table, so in_encode_set and
 * percent_encode_append consult the same tables.
 */
#include "net/url/percent_encode.h"

#include <array>
#include <cstdint>

#include "net/hex.h"

namespace korvel::net::url_detail {
namespace {

using ByteSet = std::array<bool, 256>;

// Takes the set by value, so the base table stays unchanged and each derived set adds its extra
// bytes to a copy.
constexpr ByteSet with(ByteSet set, std::string_view extra) {
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// "The C0 control percent-encode set are the C0 controls and all code points greater than U+007E"
constexpr ByteSet make_c0() {
  ByteSet set{};
  // True for 0x00-0x1F and 0x7F-0xFF, so every byte of a multi-byte UTF-8 sequence is in every
  // derived set too.
  for (int b = 0; b < 256; ++b) set[b] = b < 0x20 || b > 0x7E;
  return set;
}

// Each set below contains all bytes of the one it is built from; kForm, for example, holds
// everything kComponent does plus "!'()~".
constexpr ByteSet kC0 = make_c0();
constexpr ByteSet kFragment = with(kC0, " \"<>`");
constexpr ByteSet kQuery = with(kC0, " \"#<>");
constexpr ByteSet kSpecialQuery = with(kQuery, "'");
constexpr ByteSet kPath = with(kQuery, "?^`{}");
constexpr ByteSet kUserinfo = with(kPath, "/:;=@[\\]^|");
constexpr ByteSet kComponent = with(kUserinfo, "$%&+,");
constexpr ByteSet kForm = with(kComponent, "!'()~");

const ByteSet& set_of(EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control:
      return kC0;
    case EncodeSet::Fragment:
      return kFragment;
    case EncodeSet::Query:
      return kQuery;
    case EncodeSet::SpecialQuery:
      return kSpecialQuery;
    case EncodeSet::Path:
      return kPath;
    case EncodeSet::Userinfo:
      return kUserinfo;
    case EncodeSet::Component:
      return kComponent;
    case EncodeSet::FormUrlencoded:
      return kForm;
  }
  // Reached only for a value outside the listed enumerators.
  return kC0;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return set_of(set)[byte]; }

void percent_encode_append(std::string_view input, EncodeSet set, std::string& out) {
  const ByteSet& bytes = set_of(set);
  for (char c : input) {
    // The cast makes bytes 0x80-0xFF index 128-255; for example, a space under Query becomes "%20"
    // and byte 0xC3 becomes "%C3".
    auto b = static_cast<unsigned char>(c);
    if (bytes[b]) {
      out += '%';
      append_hex_byte(out, b, HexCase::Upper);
    } else {
      out += c;
    }
  }
}

}  // namespace korvel::net::url_detail
