#pragma once
// The content type of an embedded file, chosen from its request path and its bytes.

#include <string_view>

namespace korvel::window_shell::content {

// The extension table: the text after the path's last "." (the whole path without one),
// compared case-sensitively; anything unknown is served as "text/html", the single-page
// application's own type.
std::string_view type_for_extension(std::string_view path);

// A ".svg" path by its extension alone; otherwise a file signature other than "text/plain"
// decides, and without one the extension table.
std::string_view content_type_for(std::string_view path, std::string_view body);

}  // namespace korvel::window_shell::content
