#include "net/url/percent_encode.h"

#include <array>
#include <cstdint>

namespace korvel::net::url_detail {
namespace {

using ByteSet = std::array<bool, 256>;

constexpr ByteSet with(ByteSet set, std::string_view extra) {
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// "The C0 control percent-encode set are the C0 controls and all code points greater than U+007E"
constexpr ByteSet make_c0() {
  ByteSet set{};
  for (int b = 0; b < 256; ++b) set[b] = b < 0x20 || b > 0x7E;
  return set;
}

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
  return kC0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Sequence {
  std::size_t length;  // bytes taken: the whole sequence, or its maximal ill-formed subpart
  bool valid;
};

// The WHATWG UTF-8 decoder's view of the sequence at the start of `s` (not empty).
Sequence utf8_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size() || byte(i) < low || byte(i) > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return set_of(set)[byte]; }

void percent_encode_append(std::string_view input, EncodeSet set, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const ByteSet& bytes = set_of(set);
  for (char c : input) {
    auto b = static_cast<unsigned char>(c);
    if (bytes[b]) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

std::string to_well_formed_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  std::size_t i = 0;
  while (i < input.size()) {
    Sequence sequence = utf8_sequence(input.substr(i));
    if (sequence.valid) {
      out.append(input.substr(i, sequence.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += sequence.length;
  }
  return out;
}

}  // namespace korvel::net::url_detail
