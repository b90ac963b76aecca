// The bridge transport: each call is a CORS "simple" POST on the private scheme
//   korvel-ipc://localhost/<percent-encoded command key>
// whose text body is the invoke key, a line feed and the arguments' JSON text. The calling
// origin is the Origin header the engine sets for the frame that sent the request, so neither
// the page's script nor an inner frame can claim the top page's origin.

#include <memory>
#include <string>
#include <utility>

#include "window_shell/gtk/gtk_backend_impl.h"
#include "window_shell/gtk/scheme_response.h"

namespace korvel::window_shell::gtk {
namespace {

constexpr gsize kMaxBodyBytes = 64 * 1024 * 1024;

// Answers the request through which one call came. Every request is finished exactly once:
// a reply dropped without an answer ends the request with an error, so a page never waits.
class SchemeCallReply final : public CallReply {
 public:
  SchemeCallReply(WebKitURISchemeRequest* request, std::string origin)
      : request_(retain(request)), origin_(std::move(origin)) {}
  ~SchemeCallReply() override {
    if (request_) fail_scheme_request(request_.get(), "the call was not answered");
  }

  void resolve(std::string json_text) override { answer(200, std::move(json_text)); }
  void reject(std::string json_text) override { answer(400, std::move(json_text)); }
  void drop() override {
    if (auto request = std::move(request_)) fail_scheme_request(request.get(), "refused");
  }

 private:
  void answer(int status, std::string json_text) {
    auto request = std::move(request_);
    if (!request) return;
    HeaderList headers;
    if (!origin_.empty()) headers.emplace_back("Access-Control-Allow-Origin", origin_);
    headers.emplace_back("Cache-Control", "no-store");
    finish_scheme_request(request.get(), status, "application/json", headers, std::move(json_text));
  }

  GObjectPtr<WebKitURISchemeRequest> request_;
  std::string origin_;
};

// The request body, read whole. The engine hands it over as an in-memory stream.
bool read_body(WebKitURISchemeRequest* request, std::string& body) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return true;  // an empty body
  char chunk[16 * 1024];
  for (;;) {
    GErrorSlot error;
    const gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, error.out());
    if (got < 0) return false;
    if (got == 0) return true;
    body.append(chunk, static_cast<std::size_t>(got));
    if (body.size() > kMaxBodyBytes) return false;
  }
}

std::string command_from_path(const std::string& path) {
  const std::string encoded = path.empty() ? path : path.substr(1);
  GCharPtr decoded(g_uri_unescape_string(encoded.c_str(), nullptr));
  return decoded ? decoded.get() : "";
}

}  // namespace

void GtkBackend::handle_ipc_request(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!client_ || !method || g_strcmp0(method, "POST") != 0) {
    fail_scheme_request(request, "the bridge takes POST requests only");
    return;
  }
  std::string body;
  const std::string command = command_from_path(raw_request_path(request));
  if (command.empty() || !read_body(request, body)) {
    fail_scheme_request(request, "malformed bridge call");
    return;
  }
  const auto split = body.find('\n');
  if (split == std::string::npos) {
    fail_scheme_request(request, "malformed bridge call");
    return;
  }
  std::string origin = request_header(request, "Origin");
  const std::string label = webview_label_of(webkit_uri_scheme_request_get_web_view(request));
  if (label.empty()) {
    fail_scheme_request(request, "the call came from no known web view");
    return;
  }

  IncomingCall call;
  call.window_label = label;
  call.webview_label = label;
  call.origin = origin.empty() ? "null" : origin;
  call.command = command;
  call.invoke_key = body.substr(0, split);
  call.args_json = body.substr(split + 1);
  // "null" is not an origin a response may name; an opaque caller gets no readable answer.
  call.reply = std::make_unique<SchemeCallReply>(request, origin == "null" ? "" : origin);
  client_->on_bridge_call(std::move(call));
}

}  // namespace korvel::window_shell::gtk
