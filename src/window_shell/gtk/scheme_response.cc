/*
 * Builds WebKit custom-scheme answers from an in-memory body or ends requests with an error, and
 * reads a request's header and raw path. finish_scheme_request puts the body behind a GBytes, a
 * memory stream and a scheme response, then sets the status, headers and content type before it
 * finishes the request.
 */
#include "window_shell/gtk/scheme_response.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#include "window_shell/gtk/glib_ptr.h"

namespace korvel::window_shell::gtk {
namespace {

const char* reason_phrase(int status) {
  // Falls back to "" when libsoup gives no phrase for the status.
  const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
  return phrase ? phrase : "";
}

bool has_header(const HeaderList& headers, const char* name) {
  return std::any_of(headers.begin(), headers.end(), [name](const auto& header) {
    // Header names are compared case-insensitively, so "content-type" also counts as present.
    return g_ascii_strcasecmp(header.first.c_str(), name) == 0;
  });
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status,
                           const std::string& content_type, const HeaderList& headers,
                           std::string body) {
  // The length is read before the body is moved out below.
  const auto length = static_cast<gint64>(body.size());
  // The string is moved to the heap so its buffer stays put while the bytes live; the free
  // function deletes it when the last reference to the bytes goes.
  auto owned = std::make_unique<std::string>(std::move(body));
  std::string* raw = owned.get();
  GBytesPtr bytes(g_bytes_new_with_free_func(
      raw->data(), raw->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned.release()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status),
                                        reason_phrase(status));
  if (!content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  }
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  // A Content-Type the caller passed in the header list wins over content_type.
  if (!content_type.empty() && !has_header(headers, "Content-Type")) {
    soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail_scheme_request(WebKitURISchemeRequest* request, const std::string& why) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, why.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

std::string request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return {};
  const char* value = soup_message_headers_get_one(headers, name);
  return value ? value : "";
}

std::string raw_request_path(WebKitURISchemeRequest* request) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    return path ? path : "";
  }
  const auto path_start = uri.find_first_of("/?#", scheme_end + 3);
  if (path_start == std::string::npos || uri[path_start] != '/') return "/";
  const auto path_end = uri.find_first_of("?#", path_start);
  return uri.substr(path_start,
                    path_end == std::string::npos ? std::string::npos : path_end - path_start);
}

}  // namespace korvel::window_shell::gtk
