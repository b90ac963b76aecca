#include "manifest/default_window_icon.h"

// KORVEL_DEFAULT_WINDOW_ICON_RGBA is the build-time path of the converted pixels (icon.cmake).
#ifndef KORVEL_DEFAULT_WINDOW_ICON_RGBA
#error "default_window_icon.cc is built only through src/manifest/icon.cmake"
#endif

extern "C" const std::uint8_t korvel_default_window_icon_rgba[];
extern "C" const std::uint8_t korvel_default_window_icon_rgba_end[];

// Four megabytes of pixels go through the assembler rather than a C++ array literal.
asm("\t.pushsection .rodata.korvel_default_window_icon,\"a\",@progbits\n"
    "\t.balign 16\n"
    "\t.globl korvel_default_window_icon_rgba\n"
    "\t.hidden korvel_default_window_icon_rgba\n"
    "\t.type korvel_default_window_icon_rgba, @object\n"
    "korvel_default_window_icon_rgba:\n"
    "\t.incbin \"" KORVEL_DEFAULT_WINDOW_ICON_RGBA
    "\"\n"
    "\t.globl korvel_default_window_icon_rgba_end\n"
    "\t.hidden korvel_default_window_icon_rgba_end\n"
    "korvel_default_window_icon_rgba_end:\n"
    "\t.byte 0\n"
    "\t.size korvel_default_window_icon_rgba, korvel_default_window_icon_rgba_end - "
    "korvel_default_window_icon_rgba\n"
    "\t.popsection\n");

namespace korvel::manifest {

std::span<const std::uint8_t> default_window_icon_pixels() {
  // The two labels bound what the assembler read, so a short file shows up as a short span.
  const auto begin = reinterpret_cast<std::uintptr_t>(korvel_default_window_icon_rgba);
  const auto end = reinterpret_cast<std::uintptr_t>(korvel_default_window_icon_rgba_end);
  return {korvel_default_window_icon_rgba, static_cast<std::size_t>(end - begin)};
}

std::optional<window_shell::IconView> default_window_icon() {
  const auto pixels = default_window_icon_pixels();
  if (pixels.size() != std::size_t{4} * kDefaultWindowIconSide * kDefaultWindowIconSide) {
    return std::nullopt;
  }
  return window_shell::IconView{pixels.data(), kDefaultWindowIconSide, kDefaultWindowIconSide};
}

}  // namespace korvel::manifest
