// Build step: turns the rendered app tile into the raw pixels of the default window icon, or of
// one of its smaller sizes, and optionally into a PNG file of the same pixels.
//
//   icon_rgba <tile.png> <out.rgba> <side> [<out.png>]
//
// Output: side x side pixels, 8-bit red, green, blue, alpha, rows top to bottom, not
// premultiplied; the PNG holds exactly these pixels. Alpha is forced to 0 or 255 (threshold 128)
// because window managers and tray hosts that take the icon without blending would otherwise show
// the anti-aliased rim as a halo; a transparent pixel is written as all zero.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

namespace {

struct ImageFreer {
  void operator()(png_image* image) const { png_image_free(image); }
};

std::vector<std::uint8_t> read_rgba(const char* path, std::uint32_t side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::unique_ptr<png_image, ImageFreer> guard(&image);
  if (!png_image_begin_read_from_file(&image, path)) {
    std::cerr << "icon_rgba: " << path << ": " << image.message << "\n";
    return {};
  }
  if (image.width != side || image.height != side) {
    std::cerr << "icon_rgba: " << path << " is " << image.width << "x" << image.height
              << ", expected " << side << "x" << side << "\n";
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::cerr << "icon_rgba: " << path << ": " << image.message << "\n";
    return {};
  }
  return pixels;
}

void force_binary_alpha(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i + 3] >= 128) {
      rgba[i + 3] = 255;
    } else {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3] = 0;
    }
  }
}

bool write_png(const char* path, const std::vector<std::uint8_t>& rgba, std::uint32_t side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_RGBA;
  std::unique_ptr<png_image, ImageFreer> guard(&image);
  if (!png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr)) {
    std::cerr << "icon_rgba: cannot write " << path << ": " << image.message << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: icon_rgba <tile.png> <out.rgba> <side> [<out.png>]\n";
    return 2;
  }
  const auto side = static_cast<std::uint32_t>(std::stoul(argv[3]));
  std::vector<std::uint8_t> rgba = read_rgba(argv[1], side);
  if (rgba.empty()) return 1;
  force_binary_alpha(rgba);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
  if (!out) {
    std::cerr << "icon_rgba: cannot write " << argv[2] << "\n";
    return 1;
  }
  if (argc == 5 && !write_png(argv[4], rgba, side)) return 1;
  return 0;
}
