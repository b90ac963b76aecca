// Events to a page: one call into the internal bridge object of the main frame per batch,
// which hands each event of the batch, in order, to the listed page handlers.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/c_callback_fence.h"
#include "window_shell/gtk/gtk_backend_impl.h"

namespace korvel::window_shell::gtk {
namespace {

void append_js_string(std::string& script, const std::string& text) {
  // ASCII-only JSON is a valid JavaScript string literal whatever the text holds.
  script += Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// [[document, event, [ids], payload JSON], ...]: the payload stays a string that the page
// parses with the JSON parser it captured, so no page-set prototype sees it as a literal.
std::string dispatch_call(const std::vector<EventDelivery>& batch) {
  std::string script = "(function(b){if(b)b.dispatchEvents([";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const EventDelivery& delivery = batch[i];
    if (i) script += ',';
    script += '[';
    append_js_string(script, delivery.document);
    script += ',';
    append_js_string(script, delivery.event);
    script += ",[";
    for (std::size_t k = 0; k < delivery.handler_ids.size(); ++k) {
      if (k) script += ',';
      script += std::to_string(delivery.handler_ids[k]);
    }
    script += "],";
    append_js_string(script, delivery.payload_json);
    script += ']';
  }
  script += "]);})(window.__KORVEL_INTERNAL__);";
  return script;
}

void on_batch_finished(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
  // The result (or the page's exception) is of no interest; finishing releases it.
  GErrorSlot error;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  fence_c_callback_or_report("event delivery", [&] { (*done)(); });
}

}  // namespace

Status GtkBackend::deliver_events(std::string_view webview_label,
                                  const std::vector<EventDelivery>& batch,
                                  std::function<void()> done) {
  const WindowEntry* entry = find(webview_label);
  if (!entry) return make_error("web view not found: " + std::string(webview_label));
  const std::string script = dispatch_call(batch);
  webkit_web_view_evaluate_javascript(
      entry->webview.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
      nullptr, on_batch_finished, new std::function<void()>(std::move(done)));
  return {};
}

}  // namespace korvel::window_shell::gtk
