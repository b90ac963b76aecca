#include "net/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::net {
namespace {

// The characters on either side of each digit range are where a wrong bound shows.
TEST(Hex, DigitValuesOfEitherCaseAndNothingElse) {
  const struct {
    int c;
    int value;
  } cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'/', -1},
      {':', -1}, {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {-1, -1},  {'\x80', -1},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_digit_value(c.c), c.value) << c.c;
}

TEST(Hex, BytesAreWrittenHighDigitFirstInTheAskedCase) {
  std::string out;
  for (const std::uint8_t byte : {0x00, 0x0f, 0xa5, 0xff}) {
    append_hex_byte(out, byte, HexCase::Lower);
    append_hex_byte(out, byte, HexCase::Upper);
  }
  EXPECT_EQ(out,
            "0000"
            "0f0F"
            "a5A5"
            "ffFF");
}

}  // namespace
}  // namespace korvel::net
