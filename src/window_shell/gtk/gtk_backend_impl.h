#pragma once
// The GTK backend's state. Each part (loop, windows, queries, transport, content scheme, tray,
// notifications, single instance) lives in its own .cc file; this header is private to gtk/.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "window_shell/backend.h"
#include "window_shell/gtk/glib_ptr.h"
#include "window_shell/open_notifications.h"
#include "window_shell/url_schemes.h"

typedef struct _AppIndicator AppIndicator;

namespace korvel::window_shell::gtk {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct WindowEntry {
  GObjectPtr<GtkWindow> window;
  GObjectPtr<WebKitWebView> webview;
};

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  Status init(const BackendSettings& settings, BackendClient& client) override;
  int run() override;
  void request_exit(int code) override;
  void post_to_main(std::function<void()> task) override;
  bool is_main_thread() const override;

  Status create_window(const WindowConfig& config) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Status window_op(std::string_view label, WindowOp op) override;
  Result<Json> query_window(std::string_view label, WindowQuery query, const Json& args) override;

  Status deliver_events(std::string_view webview_label, const std::vector<EventDelivery>& batch,
                        std::function<void()> done) override;

  Status create_tray(const TrayConfig& config) override;

  Status init_notifications(const NotificationSettings& settings,
                            std::function<void(const NotificationAction&)> on_action) override;
  void show_notification(const NotificationRequest& request,
                         std::function<void(Status)> done) override;

  InstanceClaim claim_single_instance(
      const std::string& app_id, const std::string& id_namespace,
      std::function<void(std::vector<std::string>, std::string)> on_second_launch) override;

  // Entry points of the C callbacks.
  BackendClient* client() const { return client_; }
  void handle_ipc_request(WebKitURISchemeRequest* request);
  void handle_content_request(WebKitURISchemeRequest* request);
  void handle_tray_item(const std::string& item_id);
  void handle_notification_signal(const char* signal, GVariant* parameters);
  // The stages of one notification: the bus, the service's capabilities, Notify.
  struct PendingNotification;
  void request_notification_capabilities(std::unique_ptr<PendingNotification> pending);
  void send_notification(std::unique_ptr<PendingNotification> pending, bool body_markup);
  void notification_shown(std::unique_ptr<PendingNotification> pending, std::uint32_t service_id);
  void attach_notification_bus(GObjectPtr<GDBusConnection> bus);
  void handle_second_launch(std::vector<std::string> argv, std::string cwd);
  void forget_window(const std::string& label);

 private:
  Status create_web_context();
  void register_schemes();
  void build_user_scripts();
  WebKitUserContentManager* new_content_manager() const;
  const WindowEntry* find(std::string_view label) const;
  void report_notification_action(NotificationAction action);
  void shutdown_notifications();
  // Any thread; once. The next launch may become the instance from here on.
  void release_instance_name();
  // Main thread: the windows and the tray icon go.
  void tear_down();
  void remove_tray();

  BackendSettings settings_;
  BackendClient* client_ = nullptr;
  std::thread::id main_thread_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};

  GObjectPtr<WebKitWebContext> context_;
  std::vector<UserScriptPtr> user_scripts_;
  std::map<std::string, WindowEntry, std::less<>> windows_;

  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkMenu> tray_menu_;
  std::function<void(const std::string&)> on_menu_event_;

  bool notifications_ready_ = false;
  NotificationSettings notification_settings_;
  std::function<void(const NotificationAction&)> on_notification_action_;
  GObjectPtr<GCancellable> notification_calls_;  // cancelled when the backend goes
  GObjectPtr<GDBusConnection> notification_bus_;
  guint notification_signals_ = 0;
  OpenNotifications open_notifications_;

  GObjectPtr<GDBusConnection> bus_;
  std::string instance_name_;
  std::atomic<guint> instance_registration_{0};  // 0 once released
  std::function<void(std::vector<std::string>, std::string)> on_second_launch_;
};

// The label a web view was created with, or "" for a view that is not ours.
std::string webview_label_of(WebKitWebView* view);

}  // namespace korvel::window_shell::gtk
