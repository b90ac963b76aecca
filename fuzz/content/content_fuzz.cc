// Feeds arbitrary request paths to the content scheme over the real embedded table. Every
// answer must be a served file or the 500 answer, always with both headers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "manifest/embedded_asset_table.h"
#include "window_shell/content/content_scheme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const korvel::window_shell::ContentResponse response =
      korvel::window_shell::content::answer_content_request(
          korvel::manifest::embedded_asset_table(), path, "null");
  // The table holds "/index.html", so every path gets a file.
  if (response.status != 200 || response.headers.size() != 2 || response.content_type.empty()) {
    std::abort();
  }
  return 0;
}
