#pragma once
// The application's default window icon (the app tile), from which the tray icon is also built:
// raw 1024 x 1024 RGBA, alpha only 0 or 255, held in the program's read-only data. Its smaller
// sizes and its PNG file are rendered at build time as well, so that no start reads the full
// pixels to scale or encode them.

#include <cstdint>
#include <optional>
#include <span>

#include "window_shell/backend.h"

namespace korvel::manifest {

inline constexpr std::uint32_t kDefaultWindowIconSide = 1024;

// The pixels as linked into the program (4 bytes a pixel).
std::span<const std::uint8_t> default_window_icon_pixels();

// The same picture at the sizes given to the window manager, largest first, each rendered from
// the drawing with the same 0-or-255 alpha; empty when the linked data is not what the build
// step wrote.
std::span<const window_shell::IconPixels> default_window_icon_smaller();

// A PNG file of the same picture at one of the smaller sizes, for hosts that load icons from
// files (the tray).
std::span<const std::uint8_t> default_window_icon_png();

// The full icon with its smaller sizes and PNG file attached.
std::optional<window_shell::IconView> default_window_icon();

}  // namespace korvel::manifest
