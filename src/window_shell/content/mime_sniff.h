#pragma once
// The file signatures of the WHATWG MIME Sniffing Standard ("identifying a resource with an
// unknown MIME type", HTML and XML included): images, audio and video, fonts, archives, and the
// scriptable HTML/XML/PDF patterns. Script, style, JSON and SVG text match none of them.

#include <optional>
#include <string_view>

namespace korvel::window_shell::content {

// The type whose signature `bytes` starts with, or nothing. Byte-order marks give "text/plain".
std::optional<std::string_view> sniff_mime_type(std::string_view bytes);

}  // namespace korvel::window_shell::content
