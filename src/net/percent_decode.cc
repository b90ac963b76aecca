/*
 * Copies the input byte by byte, turning each "%" followed by two hex digits into one byte, so the
 * output is never longer than the input.
 */
#include "net/percent_decode.h"

#include "net/hex.h"

namespace korvel::net {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_digit_value(input[i + 1]);
      const int low = hex_digit_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%41" gives 4 * 16 + 1 = 65; skipping two more bytes consumes the pair.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += input[i];
  }
  return out;
}

}  // namespace korvel::net
