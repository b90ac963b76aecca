// Feeds arbitrary bytes to the Z85 encoder. Only whole four-byte groups are encoded; the text has
// five alphabet characters a group and decodes, by a plain restatement of the encoding, to the
// bytes it came from.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/z85.h"

namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

void check(bool condition) {
  if (!condition) std::abort();
}

// Nothing when a character is outside the alphabet or a group exceeds 32 bits.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t group = 0; group + 5 <= text.size(); group += 5) {
    std::uint64_t word = 0;
    for (std::size_t i = group; i < group + 5; ++i) {
      const std::size_t digit = kAlphabet.find(text[i]);
      if (digit == std::string_view::npos) return std::nullopt;
      word = word * 85 + digit;
    }
    if (word > 0xffffffffu) return std::nullopt;
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((word >> shift) & 0xff);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<std::string> text = korvel::net::z85_encode(bytes);
  check(text.has_value() == (size % 4 == 0));
  if (!text) {
    // The whole groups in front of the remainder still encode.
    check(korvel::net::z85_encode(bytes.first(size - size % 4)).has_value());
    return 0;
  }
  check(text->size() == size / 4 * 5);
  const auto decoded = decode(*text);
  check(decoded && std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
  return 0;
}
