/*
 * Exposes three blobs that the assembler links into read-only data: the full RGBA icon, the
 * smaller RGBA sizes laid end to end, and a PNG file. Each is a span measured from the blob's
 * start label to its end label. default_window_icon checks the full pixels against 4 x side x side
 * bytes and then attaches the smaller sizes and the PNG. default_window_icon_smaller checks the
 * joined blob against the total implied by kSmallerSides before slicing it. A length that does not
 * match gives an empty result, not a view that reads past the data.
 */
#include "manifest/default_window_icon.h"

#include <array>

// The build-time paths of the rendered pixels and the list of smaller sides (icon.cmake).
#if !defined(KORVEL_DEFAULT_WINDOW_ICON_RGBA) ||         \
    !defined(KORVEL_DEFAULT_WINDOW_ICON_SMALLER_RGBA) || \
    !defined(KORVEL_DEFAULT_WINDOW_ICON_FILE_PNG) ||     \
    !defined(KORVEL_DEFAULT_WINDOW_ICON_SMALLER_SIDES)
#error "default_window_icon.cc is built only through src/manifest/icon.cmake"
#endif

// Megabytes of pixels go through the assembler rather than a C++ array literal. Each blob gets a
// start and an end label, so that a short file shows up as a short span.
#define KORVEL_INCBIN(name, path)                 \
  extern "C" const std::uint8_t name[];           \
  extern "C" const std::uint8_t name##_end[];     \
  asm("\t.pushsection .rodata." #name             \
      ",\"a\",@progbits\n"                        \
      "\t.balign 16\n"                            \
      "\t.globl " #name                           \
      "\n"                                        \
      "\t.hidden " #name                          \
      "\n"                                        \
      "\t.type " #name ", @object\n" #name        \
      ":\n"                                       \
      "\t.incbin \"" path                         \
      "\"\n"                                      \
      "\t.globl " #name                           \
      "_end\n"                                    \
      "\t.hidden " #name "_end\n" #name           \
      "_end:\n"                                   \
      "\t.byte 0\n"                               \
      "\t.size " #name ", " #name "_end - " #name \
      "\n"                                        \
      "\t.popsection\n")

// Each invocation declares `name` and `name_end` and places the file between them; the zero byte
// written after the end label is not counted in the span.
KORVEL_INCBIN(korvel_default_window_icon_rgba, KORVEL_DEFAULT_WINDOW_ICON_RGBA);
KORVEL_INCBIN(korvel_default_window_icon_smaller_rgba, KORVEL_DEFAULT_WINDOW_ICON_SMALLER_RGBA);
KORVEL_INCBIN(korvel_default_window_icon_file_png, KORVEL_DEFAULT_WINDOW_ICON_FILE_PNG);

namespace korvel::manifest {
namespace {

// The order of this list fixes the layout of the smaller blob, and its length fixes how many views
// are returned.
constexpr std::uint32_t kSmallerSides[] = {KORVEL_DEFAULT_WINDOW_ICON_SMALLER_SIDES};
constexpr std::size_t kSmallerCount = std::size(kSmallerSides);

// std::size_t{4} widens the whole product to size_t; the 1024 side gives 4,194,304 bytes.
constexpr std::size_t rgba_bytes(std::uint32_t side) { return std::size_t{4} * side * side; }

// The length comes from integer addresses because the start and end labels are separate objects to
// the compiler, and subtracting pointers across separate arrays is not defined.
std::span<const std::uint8_t> between(const std::uint8_t* begin, const std::uint8_t* end) {
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  const auto to = reinterpret_cast<std::uintptr_t>(end);
  return {begin, static_cast<std::size_t>(to - from)};
}

// The smaller sizes lie one after another in the order of kSmallerSides.
std::array<window_shell::IconPixels, kSmallerCount> smaller_sizes(
    std::span<const std::uint8_t> blob) {
  std::array<window_shell::IconPixels, kSmallerCount> sizes{};
  std::size_t offset = 0;
  // If kSmallerSides were {64, 32}, the first view would start at offset 0 and the second at
  // 16,384, which is 4 x 64 x 64.
  for (std::size_t i = 0; i < kSmallerCount; ++i) {
    sizes[i] = {blob.data() + offset, kSmallerSides[i], kSmallerSides[i]};
    offset += rgba_bytes(kSmallerSides[i]);
  }
  return sizes;
}

std::size_t smaller_total_bytes() {
  std::size_t total = 0;
  for (std::uint32_t side : kSmallerSides) total += rgba_bytes(side);
  return total;
}

}  // namespace

std::span<const std::uint8_t> default_window_icon_pixels() {
  return between(korvel_default_window_icon_rgba, korvel_default_window_icon_rgba_end);
}

std::span<const window_shell::IconPixels> default_window_icon_smaller() {
  const auto blob =
      between(korvel_default_window_icon_smaller_rgba, korvel_default_window_icon_smaller_rgba_end);
  // The check runs on every call, before the static below is first built, so a blob of the wrong
  // length is never sliced.
  if (blob.size() != smaller_total_bytes()) return {};
  // The views are built once, on the first call that passes the check; the returned span points
  // into this static, so it stays valid for the life of the program.
  static const auto sizes = smaller_sizes(blob);
  return sizes;
}

std::span<const std::uint8_t> default_window_icon_png() {
  return between(korvel_default_window_icon_file_png, korvel_default_window_icon_file_png_end);
}

std::optional<window_shell::IconView> default_window_icon() {
  const auto pixels = default_window_icon_pixels();
  // A full image of any other length gives no icon at all, even when the smaller sizes and the PNG
  // are intact.
  if (pixels.size() != rgba_bytes(kDefaultWindowIconSide)) return std::nullopt;
  return window_shell::IconView(pixels.data(), kDefaultWindowIconSide, kDefaultWindowIconSide,
                                default_window_icon_smaller(), default_window_icon_png());
}

}  // namespace korvel::manifest
