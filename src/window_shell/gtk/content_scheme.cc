// The content scheme: the core answers each request, a small one at once and others on a worker
// thread; an answer made elsewhere is handed back to the main thread, where WebKit wants its
// requests finished.

#include <mutex>
#include <utility>

#include "common/c_callback_fence.h"
#include "window_shell/gtk/gtk_backend_impl.h"
#include "window_shell/gtk/scheme_response.h"

namespace korvel::window_shell::gtk {
namespace {

// The request while the core works on it. The answer takes the request out, so a second
// answer finds nothing and the reference is dropped on the main thread.
struct PendingContent {
  std::mutex mutex;
  GObjectPtr<WebKitURISchemeRequest> request;

  GObjectPtr<WebKitURISchemeRequest> take() {
    std::lock_guard lock(mutex);
    return std::move(request);
  }
};

}  // namespace

void GtkBackend::handle_content_request(WebKitURISchemeRequest* request) {
  if (!client_) {
    fail_scheme_request(request, "the window shell is not running");
    return;
  }
  std::shared_ptr<PendingContent> pending;
  fence_c_callback(
      [&] {
        const std::string label = webview_label_of(webkit_uri_scheme_request_get_web_view(request));
        pending = std::make_shared<PendingContent>();
        pending->request = retain(request);
        client_->on_content_request(
            label, raw_request_path(request), [this, pending](ContentResponse response) {
              auto taken = pending->take();
              if (!taken) return;
              if (is_main_thread()) {
                finish_scheme_request(taken.get(), response.status, response.content_type,
                                      response.headers, std::move(response.body));
                return;
              }
              // std::function needs a copyable closure: share the request into the task.
              auto request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(taken));
              post_to_main([request, response = std::move(response)]() mutable {
                finish_scheme_request(request->get(), response.status, response.content_type,
                                      response.headers, std::move(response.body));
                request->reset();
              });
            });
      },
      [&](const char* what) {
        // Unless an answer already took the request, nobody will finish it now.
        if (!pending) {
          fail_scheme_request(request, what);
        } else if (auto taken = pending->take()) {
          fail_scheme_request(taken.get(), what);
        }
      });
}

}  // namespace korvel::window_shell::gtk
