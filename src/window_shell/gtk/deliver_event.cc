// Events to a page: a small call into the internal bridge object of the main frame, which
// hands the payload to each listed page handler.

#include <string>

#include "window_shell/gtk/gtk_backend_impl.h"

namespace korvel::window_shell::gtk {
namespace {

std::string js_string(const std::string& text) {
  // ASCII-only JSON is a valid JavaScript string literal whatever the text holds.
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string dispatch_call(const EventDelivery& delivery) {
  std::string ids = "[";
  for (std::size_t i = 0; i < delivery.handler_ids.size(); ++i) {
    if (i) ids += ',';
    ids += std::to_string(delivery.handler_ids[i]);
  }
  ids += ']';
  return "(function(b){if(b)b.dispatchEvent(" + js_string(delivery.event) + "," + ids + "," +
         js_string(delivery.payload_json) + ");})(window.__KORVEL_INTERNAL__);";
}

}  // namespace

Status GtkBackend::deliver_event(std::string_view webview_label, const EventDelivery& delivery) {
  const WindowEntry* entry = find(webview_label);
  if (!entry) return make_error("web view not found: " + std::string(webview_label));
  if (delivery.handler_ids.empty()) return {};
  const std::string script = dispatch_call(delivery);
  webkit_web_view_evaluate_javascript(entry->webview.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return {};
}

}  // namespace korvel::window_shell::gtk
