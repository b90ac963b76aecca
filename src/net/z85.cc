/*
 * Encodes bytes as Z85 text. Each four-byte group is read as a big-endian word and written as five
 * characters from an 85-symbol alphabet. Input whose length is not a multiple of four yields no
 * text.
 */
#include "net/z85.h"

namespace korvel::net {
namespace {

constexpr char kAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Each group is a big-endian 32-bit word, written most significant digit first.
    std::uint32_t word = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                         (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // The lowest base-85 digit comes out first, so the group fills from the right; a zero word
    // gives "00000".
    for (int digit = 4; digit >= 0; --digit) {
      group[digit] = kAlphabet[word % 85];
      word /= 85;
    }
    text.append(group, 5);
  }
  return text;
}

}  // namespace korvel::net
