#include "net/utf8.h"

#include <cstdint>

namespace korvel::net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  int continuation_count;  // -1: not a lead byte
  std::uint8_t lower;      // allowed range of the first continuation byte
  std::uint8_t upper;
};

// Excludes overlong forms, surrogates and code points above U+10FFFF through the first
// continuation byte's range, the way the decoder's "UTF-8 lower/upper boundary" does.
constexpr LeadByte classify(std::uint8_t b) {
  if (b < 0x80) return {0, 0x80, 0xBF};
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};
}

}  // namespace

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const LeadByte lead = classify(static_cast<std::uint8_t>(bytes[i]));
    if (lead.continuation_count < 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::uint8_t lower = lead.lower;
    std::uint8_t upper = lead.upper;
    for (int seen = 0; seen < lead.continuation_count; ++seen, ++end) {
      if (end >= bytes.size()) break;
      const auto b = static_cast<std::uint8_t>(bytes[end]);
      if (b < lower || b > upper) break;
      lower = 0x80;
      upper = 0xBF;
    }
    if (end - i == static_cast<std::size_t>(lead.continuation_count) + 1) {
      out.append(bytes.substr(i, end - i));
    } else {
      out += kReplacement;  // the offending byte itself starts over as a new sequence
    }
    i = end;
  }
  return out;
}

}  // namespace korvel::net
