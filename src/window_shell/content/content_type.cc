/*
 * Chooses the Content-Type of an embedded file. Byte sniffing goes first and the extension table
 * second, with ".svg" paths and plain-text sniff results going straight to the table.
 */
#include "window_shell/content/content_type.h"

#include <array>
#include <utility>

#include "window_shell/content/mime_sniff.h"

namespace korvel::window_shell::content {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kExtensionTypes{{
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

constexpr std::string_view kDefaultType = "text/html";

}  // namespace

std::string_view type_for_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  // Examples: "app.min.js" gives "js", while "m/home" has no dot and is compared whole.
  // "v1.2/page" gives "2/page", so both of these fall to the default.
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [known, type] : kExtensionTypes) {
    if (extension == known) return type;
  }
  return kDefaultType;
}

std::string_view content_type_for(std::string_view path, std::string_view body) {
  // Otherwise an SVG file opening with "<?xml" would sniff as text/xml.
  if (path.ends_with(".svg")) return type_for_extension(path);
  // Ignoring a text/plain result lets a file that starts with a byte-order mark keep its
  // extension's type, such as text/javascript.
  if (const auto sniffed = sniff_mime_type(body); sniffed && *sniffed != "text/plain") {
    return *sniffed;
  }
  return type_for_extension(path);
}

}  // namespace korvel::window_shell::content
