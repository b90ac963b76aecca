#pragma once
// Answers for custom-scheme requests of WebKit.

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace korvel::window_shell::gtk {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes `request` with a full HTTP answer. The engine hands the page only the headers given
// here, so `content_type` is added to them unless they already carry a Content-Type.
void finish_scheme_request(WebKitURISchemeRequest* request, int status,
                           const std::string& content_type, const HeaderList& headers,
                           std::string body);

// Ends `request` with a network error: the page sees a failed fetch and no answer at all.
void fail_scheme_request(WebKitURISchemeRequest* request, const std::string& why);

// A request header, or "" when absent.
std::string request_header(WebKitURISchemeRequest* request, const char* name);

// The request address's path as it came (percent-encoded), without query and fragment.
std::string raw_request_path(WebKitURISchemeRequest* request);

}  // namespace korvel::window_shell::gtk
