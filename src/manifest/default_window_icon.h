#pragma once
// The application's default window icon (the app tile), from which the tray icon is also built:
// raw 1024 x 1024 RGBA, alpha only 0 or 255, held in the program's read-only data.

#include <cstdint>
#include <optional>
#include <span>

#include "window_shell/backend.h"

namespace korvel::manifest {

inline constexpr std::uint32_t kDefaultWindowIconSide = 1024;

// The pixels as linked into the program (4 bytes a pixel).
std::span<const std::uint8_t> default_window_icon_pixels();

std::optional<window_shell::IconView> default_window_icon();

}  // namespace korvel::manifest
