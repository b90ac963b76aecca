/*
 * Turns a content-scheme request path into an answer from an AssetSource. The path is normalised
 * once and expanded into four candidate keys, tried in order, and the first stored asset is
 * served. Its type is chosen from the request path and the body. The same candidate order decides
 * whether a request counts as small, and every answer, errors included, carries the given
 * allow-origin value.
 */
#include "window_shell/content/content_scheme.h"

#include <array>
#include <optional>
#include <utility>

#include "net/percent_decode.h"
#include "net/url.h"
#include "net/utf8.h"
#include "window_shell/content/content_type.h"

namespace korvel::window_shell::content {
namespace {

using net::percent_decode;
using net::replace_invalid_utf8;

constexpr std::string_view kIndexPage = "index.html";
constexpr std::string_view kErrorType = "text/plain";

// The path the candidates are made from: one trailing "/" dropped, percent-decoded as UTF-8,
// then one leading "/" dropped; the bare address means the index page.
std::string normalise_path(std::string_view request_path) {
  // Examples: "/" becomes empty and so the index page, "/about/" becomes "about", and "/a%2Fb"
  // decodes to "/a/b" before losing its leading slash.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = replace_invalid_utf8(percent_decode(request_path));
  if (path.empty()) return std::string(kIndexPage);
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string as_key(std::string candidate) {
  if (!candidate.starts_with('/')) candidate.insert(0, 1, '/');
  return candidate;
}

struct Served {
  std::string key;
  std::string body;
};

// The keys that may answer `path`, in the order they are tried.
std::array<std::string, 4> candidates_for(const std::string& path) {
  // For "m/home" the keys are "/m/home", "/m/home.html", "/m/home/index.html" and "/index.html".
  // The last one makes every unknown route load the application.
  return {path, path + ".html", path + "/index.html", std::string(kIndexPage)};
}

std::optional<Served> first_found(const AssetSource& assets, const std::string& path) {
  for (const std::string& candidate : candidates_for(path)) {
    std::string key = as_key(candidate);
    if (auto body = assets.get(key)) return Served{std::move(key), std::move(*body)};
  }
  return std::nullopt;
}

ContentResponse make_response(int status, std::string_view type, std::string body,
                              std::string_view allow_origin) {
  ContentResponse response;
  response.status = status;
  response.content_type = std::string(type);
  response.headers = {{"Access-Control-Allow-Origin", std::string(allow_origin)},
                      {"Content-Type", std::string(type)}};
  response.body = std::move(body);
  return response;
}

}  // namespace

ContentResponse answer_content_request(const AssetSource& assets, std::string_view request_path,
                                       std::string_view allow_origin) {
  const std::string path = normalise_path(request_path);
  auto served = first_found(assets, path);
  if (!served) return make_response(500, kErrorType, "asset not found: " + path, allow_origin);
  // The test uses the served key, so a route that fell back to "/index.html" is also treated as a
  // page.
  if (served->key.ends_with(".html")) {
    // Pages are handled as text; this is where a content security policy would be merged in.
    served->body = replace_invalid_utf8(served->body);
  }
  // The type comes from the request path, not the served key. "m/home" served from "/index.html"
  // has no known extension and gets text/html unless its bytes sniff as something else.
  const std::string_view type = content_type_for(path, served->body);
  return make_response(200, type, std::move(served->body), allow_origin);
}

bool is_small_content_request(const AssetSource& assets, std::string_view request_path,
                              std::size_t max_stored_bytes) {
  // The first candidate whose stored size is known decides, even when that size is over the limit.
  // The result is false when no candidate has a size.
  for (const std::string& candidate : candidates_for(normalise_path(request_path))) {
    if (auto size = assets.stored_size(as_key(candidate))) return *size <= max_stored_bytes;
  }
  return false;
}

std::string origin_of_start_address(std::string_view url) {
  const auto parsed = net::Url::parse(url);
  return parsed ? parsed->origin() : std::string("null");
}

}  // namespace korvel::window_shell::content
