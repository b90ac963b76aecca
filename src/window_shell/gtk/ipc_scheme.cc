// The bridge transport's engine glue: each call is a CORS "simple" POST on the private scheme,
// decoded by bridge/transport_request.h. The calling origin is the Origin header the engine sets
// for the frame that sent the request, so neither the page's script nor an inner frame can claim
// the top page's origin.

#include <memory>
#include <string>
#include <utility>

#include "window_shell/bridge/transport_request.h"
#include "window_shell/gtk/gtk_backend_impl.h"
#include "window_shell/gtk/scheme_response.h"

namespace korvel::window_shell::gtk {
namespace {

// Answers the request through which one call came. Every request is finished exactly once:
// a reply dropped without an answer ends the request with an error, so a page never waits.
class SchemeCallReply final : public CallReply {
 public:
  SchemeCallReply(WebKitURISchemeRequest* request, std::string origin)
      : request_(retain(request)), origin_(std::move(origin)) {}
  ~SchemeCallReply() override {
    if (request_) fail_scheme_request(request_.get(), "the call was not answered");
  }

  void resolve(std::string json_text) override {
    answer(200, AnswerKind::Resolved, std::move(json_text));
  }
  void reject(std::string json_text) override {
    answer(400, AnswerKind::Rejected, std::move(json_text));
  }
  void refuse(std::string json_text) override {
    answer(400, AnswerKind::Refused, std::move(json_text));
  }
  void drop() override {
    if (auto request = std::move(request_)) fail_scheme_request(request.get(), "refused");
  }

 private:
  void answer(int status, AnswerKind kind, std::string json_text) {
    auto request = std::move(request_);
    if (!request) return;
    finish_scheme_request(request.get(), status, "application/json", answer_headers(origin_, kind),
                          std::move(json_text));
  }

  GObjectPtr<WebKitURISchemeRequest> request_;
  std::string origin_;
};

// The body as the engine hands it over, read only as far as the decoder asks.
TransportCall read_call(WebKitURISchemeRequest* request, const std::string& invoke_key) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  return read_transport_call(invoke_key, [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
    if (!stream) return 0;  // an empty body
    GErrorSlot error;
    return g_input_stream_read(stream.get(), buffer, size, nullptr, error.out());
  });
}

}  // namespace

void GtkBackend::handle_ipc_request(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!client_ || !method || g_strcmp0(method, "POST") != 0) {
    fail_scheme_request(request, "the bridge takes POST requests only");
    return;
  }
  TransportCall decoded = read_call(request, settings_.invoke_key);
  switch (decoded.outcome) {
    case TransportCall::Outcome::Call:
      break;
    case TransportCall::Outcome::WrongKey:
      fail_scheme_request(request, "refused");
      return;
    case TransportCall::Outcome::TooLarge:
      fail_scheme_request(request, "too large");
      return;
    case TransportCall::Outcome::Malformed:
    case TransportCall::Outcome::ReadFailed:
      fail_scheme_request(request, "malformed bridge call");
      return;
  }
  const std::string label = webview_label_of(webkit_uri_scheme_request_get_web_view(request));
  if (label.empty()) {
    fail_scheme_request(request, "the call came from no known web view");
    return;
  }

  IncomingCall call;
  call.window_label = label;
  call.webview_label = label;
  call.origin = calling_origin(request_header(request, "Origin"));
  call.command = std::move(decoded.command);
  call.command_is_unicode = decoded.command_is_unicode;
  call.invoke_key = settings_.invoke_key;  // the decoder compared it
  call.args_json = std::move(decoded.args_json);
  call.reply = std::make_unique<SchemeCallReply>(request, call.origin);
  client_->on_bridge_call(std::move(call));
}

}  // namespace korvel::window_shell::gtk
