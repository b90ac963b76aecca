// IPv6 hosts: compression ("::") and an embedded IPv4 tail, and the canonical text form.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/hex.h"
#include "net/url/host.h"

namespace korvel::net::url_detail {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// Writes pieces left to right, remembers in compress the piece index where "::" stood, then moves
// the pieces written after it to the end of the address; any malformed input returns nullopt.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // -1 is the end-of-input value, which never equals ':' and makes hex_digit_value fail.
  auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };

  // "If c is U+003A (:), then: if remaining does not start with U+003A (:), failure."
  if (c() == ':') {
    // A lone leading ':' fails; "::" counts as an empty piece and sets compress to 1.
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (c() != -1) {
    if (piece_index == 8) return std::nullopt;
    if (c() == ':') {
      // A second "::" fails.
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits form a piece; in "12345::" the fifth digit reaches the last branch
    // below and fails.
    while (length < 4 && hex_digit_value(c()) >= 0) {
      value = value * 0x10 + hex_digit_value(c());
      ++pointer;
      ++length;
    }
    if (c() == '.') {
      // An IPv4 address takes the last two pieces.
      if (length == 0) return std::nullopt;
      // Rewinds over the digits just read so they are parsed again as decimal.
      pointer -= length;
      // The four numbers need two free pieces, so piece_index may be at most 6.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(c())) return std::nullopt;
        while (is_digit(c())) {
          unsigned number = c() - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      // The IPv4 loop already stored its pieces, so the store below is skipped.
      break;
    } else if (c() == ':') {
      ++pointer;
      // A trailing single colon, as in "1::2:", fails.
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // "Let swaps be pieceIndex − compress ... swap address[pieceIndex] with
    // address[compress + swaps − 1]"
    std::size_t swaps = piece_index - *compress;
    // For "1::2" the pieces are [1,2,0,…], compress 1 and piece_index 2, so one swap moves 2 to
    // index 7: [1,0,0,0,0,0,0,2].
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // Without "::" exactly eight pieces are needed.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // "Let compress be an index to the first IPv6 piece in the first longest sequences of
  // address's IPv6 pieces that are 0", when that sequence is longer than one piece.
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a single zero piece uncompressed; the strict > keeps the first of equally
  // long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  std::string output;
  bool ignore0 = false;
  for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
    if (ignore0 && address[piece_index] == 0) continue;
    ignore0 = false;
    if (compress == piece_index) {
      // Index 0 needs "::"; elsewhere the previous piece already wrote one colon, so
      // [1,0,0,0,0,0,0,2] becomes "1::2".
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::uint16_t piece = address[piece_index];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (piece >> shift) & 0xF;
      // Leading zero digits are dropped, but the last digit is always written, so a zero piece
      // prints "0".
      if (digit != 0 || started || shift == 0) {
        output += hex_digit(static_cast<unsigned>(digit), HexCase::Lower);
        started = true;
      }
    }
    if (piece_index != 7) output += ':';
  }
  return output;
}

}  // namespace korvel::net::url_detail
