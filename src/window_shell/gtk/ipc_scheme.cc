// The bridge transport's engine glue: each call is a CORS "simple" POST on the private scheme,
// decoded by bridge/transport_request.h. The calling origin is the Origin header the engine sets
// for the frame that sent the request, so neither the page's script nor an inner frame can claim
// the top page's origin.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/c_callback_fence.h"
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

// The call the request carries, or nullopt once the request is failed.
std::optional<IncomingCall> accept_call(WebKitURISchemeRequest* request,
                                        const std::string& invoke_key) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || g_strcmp0(method, "POST") != 0) {
    fail_scheme_request(request, "the bridge takes POST requests only");
    return std::nullopt;
  }
  TransportCall decoded = read_call(request, invoke_key);
  switch (decoded.outcome) {
    case TransportCall::Outcome::Call:
      break;
    case TransportCall::Outcome::WrongKey:
      fail_scheme_request(request, "refused");
      return std::nullopt;
    case TransportCall::Outcome::TooLarge:
      fail_scheme_request(request, "too large");
      return std::nullopt;
    case TransportCall::Outcome::Malformed:
    case TransportCall::Outcome::ReadFailed:
      fail_scheme_request(request, "malformed bridge call");
      return std::nullopt;
  }
  const std::string label = webview_label_of(webkit_uri_scheme_request_get_web_view(request));
  if (label.empty()) {
    fail_scheme_request(request, "the call came from no known web view");
    return std::nullopt;
  }

  IncomingCall call;
  call.window_label = label;
  call.webview_label = label;
  call.origin = calling_origin(request_header(request, "Origin"));
  call.command = std::move(decoded.command);
  call.command_is_unicode = decoded.command_is_unicode;
  call.invoke_key = invoke_key;  // the decoder compared it
  call.args_json = std::move(decoded.args_json);
  call.reply = std::make_unique<SchemeCallReply>(request, call.origin);
  return call;
}

}  // namespace

void GtkBackend::handle_ipc_request(WebKitURISchemeRequest* request) {
  if (!client_) {
    fail_scheme_request(request, "the window shell is not running");
    return;
  }
  std::optional<IncomingCall> call = fence_c_callback(
      [&] { return accept_call(request, settings_.invoke_key); },
      [&](const char* what) -> std::optional<IncomingCall> {
        fail_scheme_request(request, std::string("the bridge call could not be read: ") + what);
        return std::nullopt;
      });
  if (!call) return;
  // From here the call's reply owns the request: an exception escaping the core answers it as
  // the reply is destroyed on the way out, so the fence has only to report it.
  fence_c_callback_or_report("a bridge call", [&] { client_->on_bridge_call(std::move(*call)); });
}

}  // namespace korvel::window_shell::gtk
