// The loop, threads and the shared web context of the GTK backend.

#include "window_shell/gtk/gtk_backend.h"

#include <glib/gstdio.h>

#include <utility>

#include "common/c_callback_fence.h"
#include "window_shell/gtk/gtk_backend_impl.h"
#include "window_shell/gtk/icon_pixbuf.h"
#include "window_shell/internal_bridge_script.h"

namespace korvel::window_shell {

std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<gtk::GtkBackend>(); }

namespace gtk {
namespace {

// A task posted to the main loop; the closure owns the std::function.
gboolean run_posted_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  fence_c_callback_or_report("a task on the main thread", [task] { (*task)(); });
  return G_SOURCE_REMOVE;
}

void free_posted_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean quit_loop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Both handlers are fenced inside, where they know whether the request is finished yet.
void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkBackend*>(self)->handle_ipc_request(request);
}

void on_content_scheme(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkBackend*>(self)->handle_content_request(request);
}

// The toolkit takes its own references to the pixbufs and copies the list.
void set_default_window_icon(const IconView& icon) {
  auto sizes = window_icon_sizes(icon);
  GListPtr list;
  for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
    list.reset(g_list_prepend(list.release(), it->get()));
  }
  if (list) gtk_window_set_default_icon_list(list.get());
}

}  // namespace

GtkBackend::GtkBackend() = default;

GtkBackend::~GtkBackend() {
  release_instance_name();
  shutdown_notifications();
  tear_down();
}

void GtkBackend::tear_down() {
  remove_tray();
  // Destroying a window reaches forget_window, so take the map out first.
  auto windows = std::move(windows_);
  windows_.clear();
  for (auto& [label, entry] : windows) gtk_widget_destroy(GTK_WIDGET(entry.window.get()));
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

Status GtkBackend::init(const BackendSettings& settings, BackendClient& client) {
  // GTK names the window's class after the program: the application id lets docks match the
  // window with its desktop entry.
  g_set_prgname(settings.app_id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return make_error("cannot open the display (is DISPLAY set?)");
  }
  settings_ = settings;
  client_ = &client;
  main_thread_ = std::this_thread::get_id();
  if (auto status = create_web_context(); !status) return status;
  register_schemes();
  build_user_scripts();
  if (settings_.default_window_icon) set_default_window_icon(*settings_.default_window_icon);
  return {};
}

Status GtkBackend::create_web_context() {
  // Browser storage lives under the user's data folder so that pages keep their sessions
  // across runs; each application id gets its own.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), settings_.app_id.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), settings_.app_id.c_str(), nullptr));
  g_mkdir_with_parents(data_dir.get(), 0700);
  auto manager = adopt(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  if (!manager) return make_error("cannot create the website data manager");
  context_ = adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), nullptr)));
  if (!context_) return make_error("cannot create the web context");
  return {};
}

void GtkBackend::register_schemes() {
  webkit_web_context_register_uri_scheme(context_.get(), kContentScheme, on_content_scheme, this,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context_.get(), kIpcScheme, on_ipc_scheme, this, nullptr);
  // Secure, so that https pages may call them without a mixed-content block; CORS-enabled, so
  // that a page of another origin can read an answer that allows it.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  for (const char* scheme : {kContentScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

void GtkBackend::build_user_scripts() {
  auto add = [this](const std::string& source) {
    user_scripts_.emplace_back(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  };
  add(internal_bridge_script(settings_.invoke_key));
  for (const auto& script : settings_.page_scripts) add(script);
}

WebKitUserContentManager* GtkBackend::new_content_manager() const {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (const auto& script : user_scripts_) {
    webkit_user_content_manager_add_script(manager, script.get());
  }
  return manager;
}

int GtkBackend::run() {
  post_to_main([this] {
    if (client_) client_->on_ready();
  });
  gtk_main();
  // The user sees the application end now, not once the tasks still running have given up.
  tear_down();
  return exit_code_.load();
}

void GtkBackend::request_exit(int code) {
  if (exit_requested_.exchange(true)) return;  // the first request's code is the one kept
  exit_code_.store(code);
  release_instance_name();
  // Ahead of the tasks already posted, so that no late event or answer reaches a page.
  g_idle_add_full(G_PRIORITY_HIGH, quit_loop, nullptr, nullptr);
}

void GtkBackend::post_to_main(std::function<void()> task) {
  // Owned by the idle source from here on; free_posted_task releases it.
  auto* closure = std::make_unique<std::function<void()>>(std::move(task)).release();
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, closure, free_posted_task);
}

bool GtkBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

}  // namespace gtk
}  // namespace korvel::window_shell
