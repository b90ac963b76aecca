#pragma once
// Reason phrases of HTTP status codes, for error texts that name a status a reader can recognise.

#include <string>
#include <string_view>

namespace korvel::net {

// The registered reason phrase of `status` ("Not Found"), or "" when it has none.
std::string_view http_reason_phrase(long status);

// "HTTP status 404 Not Found", or "HTTP status 599" for a status without a phrase.
std::string describe_http_status(long status);

}  // namespace korvel::net
