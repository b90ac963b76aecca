#pragma once
// Answers requests on the shell's content scheme from an asset source, the way a single-page
// application's host must: unknown routes fall back to "/index.html", so client-side routes
// such as "/m/home" load the application.

#include <string>
#include <string_view>

#include "window_shell/asset_source.h"
#include "window_shell/backend.h"

namespace korvel::window_shell::content {

// `request_path` is the request address's path as it came (still percent-encoded);
// `allow_origin` goes into "Access-Control-Allow-Origin" of every answer, errors included.
// Status 500 with "asset not found: <path>" only when even "/index.html" is missing.
ContentResponse answer_content_request(const AssetSource& assets, std::string_view request_path,
                                       std::string_view allow_origin);

// Whether the file that answers `request_path` is stored in at most `max_stored_bytes`, as far
// as `assets` can tell without unpacking anything: such an answer costs less than a hand-over
// to another thread.
bool is_small_content_request(const AssetSource& assets, std::string_view request_path,
                              std::size_t max_stored_bytes);

// The origin of a window's start address for "Access-Control-Allow-Origin": scheme, host and
// port, or "null" for an opaque origin (a data: address) or an address that does not parse.
std::string origin_of_start_address(std::string_view url);

}  // namespace korvel::window_shell::content
