#include "manifest/default_window_icon.h"

#include <gtest/gtest.h>

namespace korvel::manifest {
namespace {

std::uint8_t alpha_at(const window_shell::IconView& icon, std::uint32_t x, std::uint32_t y) {
  return icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4 + 3];
}

TEST(DefaultWindowIconTest, IsRawRgbaOfTheFullSize) {
  EXPECT_EQ(default_window_icon_pixels().size(), 4'194'304u);
  const auto icon = default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 1024u);
  EXPECT_EQ(icon->height, 1024u);
  EXPECT_EQ(icon->rgba, default_window_icon_pixels().data());
}

TEST(DefaultWindowIconTest, CornersAreTransparentAndTheTileOpaque) {
  const auto icon = default_window_icon();
  ASSERT_TRUE(icon.has_value());
  for (auto [x, y] : {std::pair{0u, 0u}, {1023u, 0u}, {0u, 1023u}, {1023u, 1023u}}) {
    EXPECT_EQ(alpha_at(*icon, x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha_at(*icon, 512, 512), 255);
  // Only the rounded corners may be transparent: no hole inside the tile, no soft rim.
  constexpr std::uint32_t kCornerBound = 256;
  std::size_t transparent = 0;
  for (std::uint32_t y = 0; y < 1024; ++y) {
    for (std::uint32_t x = 0; x < 1024; ++x) {
      const std::uint8_t alpha = alpha_at(*icon, x, y);
      ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
      if (alpha == 255) continue;
      ++transparent;
      const bool in_corner = (x < kCornerBound || x >= 1024 - kCornerBound) &&
                             (y < kCornerBound || y >= 1024 - kCornerBound);
      ASSERT_TRUE(in_corner) << x << "," << y;
    }
  }
  EXPECT_EQ(transparent, 30'532u);  // the tile's drawn corner radius
}

}  // namespace
}  // namespace korvel::manifest
