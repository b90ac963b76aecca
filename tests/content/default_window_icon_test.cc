#include "manifest/default_window_icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <memory>
#include <vector>

namespace korvel::manifest {
namespace {

using window_shell::IconPixels;

std::uint8_t alpha_at(const IconPixels& icon, std::uint32_t x, std::uint32_t y) {
  return icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4 + 3];
}

IconPixels full_icon() {
  const auto icon = default_window_icon();
  return icon ? IconPixels{icon->rgba, icon->width, icon->height} : IconPixels{};
}

// The tile's shape at any size: alpha only 0 or 255, an opaque centre, and transparency only in
// the four rounded corners (no hole inside the tile, no soft rim). Gives the transparent count.
std::size_t expect_tile_shape(const IconPixels& icon) {
  const std::uint32_t side = icon.width;
  EXPECT_EQ(icon.height, side);
  for (auto [x, y] : {std::pair{0u, 0u}, {side - 1, 0u}, {0u, side - 1}, {side - 1, side - 1}}) {
    EXPECT_EQ(alpha_at(icon, x, y), 0) << side << ": " << x << "," << y;
  }
  EXPECT_EQ(alpha_at(icon, side / 2, side / 2), 255) << side;
  const std::uint32_t corner_bound = side / 4;
  std::size_t transparent = 0;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint8_t alpha = alpha_at(icon, x, y);
      EXPECT_TRUE(alpha == 0 || alpha == 255) << side << ": " << x << "," << y;
      if (alpha == 255) continue;
      ++transparent;
      const bool in_corner = (x < corner_bound || x >= side - corner_bound) &&
                             (y < corner_bound || y >= side - corner_bound);
      EXPECT_TRUE(in_corner) << side << ": " << x << "," << y;
      if (!in_corner) return transparent;
    }
  }
  return transparent;
}

struct ImageFreer {
  void operator()(png_image* image) const { png_image_free(image); }
};

// The PNG's pixels as RGBA; empty when it does not decode.
std::vector<std::uint8_t> decode_png(std::span<const std::uint8_t> file, std::uint32_t& side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::unique_ptr<png_image, ImageFreer> guard(&image);
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  if (image.width != image.height) return {};
  side = image.width;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

TEST(DefaultWindowIconTest, IsRawRgbaOfTheFullSizeWithItsBuildTimeSizesAttached) {
  EXPECT_EQ(default_window_icon_pixels().size(), 4'194'304u);
  const auto icon = default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 1024u);
  EXPECT_EQ(icon->height, 1024u);
  EXPECT_EQ(icon->rgba, default_window_icon_pixels().data());
  EXPECT_EQ(icon->smaller.data(), default_window_icon_smaller().data());
  EXPECT_EQ(icon->smaller.size(), default_window_icon_smaller().size());
  EXPECT_EQ(icon->png.data(), default_window_icon_png().data());
  EXPECT_EQ(icon->png.size(), default_window_icon_png().size());
}

TEST(DefaultWindowIconTest, CornersAreTransparentAndTheTileOpaque) {
  const IconPixels icon = full_icon();
  ASSERT_NE(icon.rgba, nullptr);
  EXPECT_EQ(expect_tile_shape(icon), 30'532u);  // the tile's drawn corner radius
}

TEST(DefaultWindowIconTest, SmallerSizesAreTheSameTileLargestFirst) {
  const auto smaller = default_window_icon_smaller();
  const std::vector<std::uint32_t> expected = {256, 128, 64, 48, 32, 24, 16};
  ASSERT_EQ(smaller.size(), expected.size());
  for (std::size_t i = 0; i < smaller.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(smaller[i].width, expected[i]);
    const std::size_t transparent = expect_tile_shape(smaller[i]);
    // The corners cover the share of the tile that they cover in the full icon, give or take
    // a third of a row for the grain of a small grid: a size from another picture misses it.
    const double side = expected[i];
    EXPECT_NEAR(static_cast<double>(transparent), 30'532.0 / (1024 * 1024) * side * side, side / 3);
    if (i > 0) {
      const std::size_t previous_bytes = std::size_t{4} * expected[i - 1] * expected[i - 1];
      EXPECT_EQ(smaller[i].rgba, smaller[i - 1].rgba + previous_bytes) << "packed in order";
    }
  }
}

TEST(DefaultWindowIconTest, PngFileHoldsTheLargestSmallerSizeExactly) {
  std::uint32_t side = 0;
  const std::vector<std::uint8_t> pixels = decode_png(default_window_icon_png(), side);
  ASSERT_FALSE(pixels.empty()) << "the PNG file decodes";
  const auto smaller = default_window_icon_smaller();
  ASSERT_FALSE(smaller.empty());
  ASSERT_EQ(side, smaller[0].width);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), smaller[0].rgba));
}

}  // namespace
}  // namespace korvel::manifest
