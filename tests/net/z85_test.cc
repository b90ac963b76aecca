#include "net/z85.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace korvel::net {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, EncodesTheExtremesOfAWord) {
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
  EXPECT_FALSE(z85_encode(std::array<std::uint8_t, 3>{1, 2, 3}));
}

}  // namespace
}  // namespace korvel::net
