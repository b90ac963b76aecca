#include "net/url/idna_delta.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvel::net::url_detail {
namespace {

struct Delta {
  UChar32 first;
  UChar32 last;
  UChar32 mapped_first;  // -1: ignored (removed)
};

constexpr UChar32 kIgnored = -1;

// Sorted by first code point; a mapped range maps first..last onto mapped_first onwards.
constexpr std::array<Delta, 19> kDeltas{{
    {0x04C0, 0x04C0, 0x04CF},  // CYRILLIC LETTER PALOCHKA -> small palochka (16.0)
    {0x10A0, 0x10C5, 0x2D00},  // Georgian Asomtavruli capitals -> Nuskhuri (16.0)
    {0x10C7, 0x10C7, 0x2D27},
    {0x10CD, 0x10CD, 0x2D2D},
    {0x115F, 0x1160, kIgnored},    // Hangul fillers (16.0)
    {0x17B4, 0x17B5, kIgnored},    // Khmer inherent vowels (16.0)
    {0x180E, 0x180E, kIgnored},    // MONGOLIAN VOWEL SEPARATOR (16.0)
    {0x1E9E, 0x1E9E, 0x00DF},      // LATIN CAPITAL LETTER SHARP S -> sharp s (15.1)
    {0x206A, 0x206F, kIgnored},    // deprecated format characters (16.0)
    {0x2132, 0x2132, 0x214E},      // TURNED CAPITAL F -> turned small f (16.0)
    {0x2183, 0x2183, 0x2184},      // ROMAN NUMERAL REVERSED ONE HUNDRED -> small (16.0)
    {0x3164, 0x3164, kIgnored},    // HANGUL FILLER (16.0)
    {0xFFA0, 0xFFA0, kIgnored},    // HALFWIDTH HANGUL FILLER (16.0)
    {0x1D173, 0x1D17A, kIgnored},  // musical symbol format characters (16.0)
    // CJK compatibility ideographs whose canonical decompositions became valid (16.0).
    {0x2F868, 0x2F868, 0x36FC},
    {0x2F874, 0x2F874, 0x5F53},
    {0x2F91F, 0x2F91F, 0x243AB},
    {0x2F95F, 0x2F95F, 0x7AEE},
    {0x2F9BF, 0x2F9BF, 0x45D7},
}};

const Delta* find_delta(UChar32 c) {
  auto it = std::upper_bound(kDeltas.begin(), kDeltas.end(), c,
                             [](UChar32 value, const Delta& d) { return value < d.first; });
  if (it == kDeltas.begin()) return nullptr;
  --it;
  return c <= it->last ? &*it : nullptr;
}

void append_utf8(UChar32 c, std::string& out) {
  char bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace

std::string apply_newer_idna_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  int32_t i = 0;
  const auto size = static_cast<int32_t>(domain.size());
  while (i < size) {
    int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(domain.data(), i, size, c);
    const Delta* delta = c >= 0 ? find_delta(c) : nullptr;
    if (delta == nullptr) {
      out.append(
          domain.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else if (delta->mapped_first != kIgnored) {
      append_utf8(delta->mapped_first + (c - delta->first), out);
    }
  }
  return out;
}

}  // namespace korvel::net::url_detail
