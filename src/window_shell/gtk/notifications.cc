// Desktop notifications over org.freedesktop.Notifications (freedesktop Desktop Notifications
// Specification), spoken directly over GDBus so that no call ever waits on the main thread: a
// service that owns the name but never answers would otherwise freeze the window, the tray and
// the bridge for the whole D-Bus time-out. Every stage (the bus, the service's capabilities,
// Notify) is an asynchronous call whose answer comes back to the main loop, and the user's
// actions arrive there as signals.

#include <gio/gio.h>

#include <string_view>
#include <utility>

#include "common/c_callback_fence.h"
#include "window_shell/gtk/gtk_backend_impl.h"
#include "window_shell/notification_markup.h"

namespace korvel::window_shell::gtk {

struct GtkBackend::PendingNotification {
  GtkBackend* backend;
  NotificationRequest request;
  std::function<void(Status)> done;
};

namespace {

using Pending = GtkBackend::PendingNotification;
using PendingPtr = std::unique_ptr<Pending>;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDefaultAction = "default";  // the service's name for a click on the body
constexpr int kServiceTimeout = -1;                // the bus's own time-out

bool cancelled(const GErrorSlot& error) {
  return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// The backend is going away and no longer runs its loop: nothing of the notification may be
// touched, its answer included, so its state is left as it is.
void abandon(PendingPtr pending) { (void)pending.release(); }

void fail(PendingPtr pending, const GErrorSlot& error, const char* fallback) {
  auto done = std::move(pending->done);
  pending.reset();
  done(make_error(error ? error.message() : fallback));
}

// D-Bus strings are UTF-8; the bridge hands over valid text, but the bus would reject a whole
// message for one bad byte.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.c_str(), -1, nullptr)) return text;
  GCharPtr repaired(g_utf8_make_valid(text.c_str(), -1));
  return repaired.get();
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  // GLib calls this from C: a failure is reported on stderr, and a notification whose stage
  // failed is still answered (its responder rejects on release).
  fence_c_callback_or_report("notifications: session bus", [&] {
    PendingPtr pending(static_cast<Pending*>(data));
    GErrorSlot error;
    GDBusConnection* bus = g_bus_get_finish(result, error.out());
    if (cancelled(error)) return abandon(std::move(pending));
    if (bus == nullptr) return fail(std::move(pending), error, "no session bus");
    GtkBackend* backend = pending->backend;
    backend->attach_notification_bus(adopt(bus));
    backend->request_notification_capabilities(std::move(pending));
  });
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  fence_c_callback_or_report("notifications: GetCapabilities", [&] {
    PendingPtr pending(static_cast<Pending*>(data));
    GErrorSlot error;
    GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (cancelled(error)) return abandon(std::move(pending));
    if (!reply) return fail(std::move(pending), error, "the notification service failed");
    bool body_markup = false;
    GVariantIter* raw_capabilities = nullptr;
    g_variant_get(reply.get(), "(as)", &raw_capabilities);
    GVariantIterPtr capabilities(raw_capabilities);
    const char* capability = nullptr;
    while (g_variant_iter_next(capabilities.get(), "&s", &capability)) {
      if (kBodyMarkupCapability == capability) body_markup = true;
    }
    GtkBackend* backend = pending->backend;
    backend->send_notification(std::move(pending), body_markup);
  });
}

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  fence_c_callback_or_report("notifications: Notify", [&] {
    PendingPtr pending(static_cast<Pending*>(data));
    GErrorSlot error;
    GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (cancelled(error)) return abandon(std::move(pending));
    if (!reply) return fail(std::move(pending), error, "the notification could not be shown");
    guint32 service_id = 0;
    g_variant_get(reply.get(), "(u)", &service_id);
    GtkBackend* backend = pending->backend;
    backend->notification_shown(std::move(pending), service_id);
  });
}

void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
               GVariant* parameters, gpointer self) {
  fence_c_callback_or_report("notifications: signal", [&] {
    static_cast<GtkBackend*>(self)->handle_notification_signal(signal, parameters);
  });
}

}  // namespace

Status GtkBackend::init_notifications(const NotificationSettings& settings,
                                      std::function<void(const NotificationAction&)> on_action) {
  notification_settings_ = settings;
  on_notification_action_ = std::move(on_action);
  if (!notification_calls_) notification_calls_ = adopt(g_cancellable_new());
  notifications_ready_ = true;
  return {};
}

void GtkBackend::show_notification(const NotificationRequest& request,
                                   std::function<void(Status)> done) {
  if (!notifications_ready_) {
    done(make_error("notifications are not initialised"));
    return;
  }
  auto pending =
      std::make_unique<PendingNotification>(PendingNotification{this, request, std::move(done)});
  if (notification_bus_) {
    request_notification_capabilities(std::move(pending));
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, notification_calls_.get(), on_bus, pending.release());
}

void GtkBackend::attach_notification_bus(GObjectPtr<GDBusConnection> bus) {
  if (notification_bus_) return;
  notification_bus_ = std::move(bus);
  // The bus delivers the service's signals only from the name's current owner.
  notification_signals_ = g_dbus_connection_signal_subscribe(
      notification_bus_.get(), kService, kInterface, nullptr, kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
}

// Asked for every notification: another service may have taken the name since the last one.
void GtkBackend::request_notification_capabilities(std::unique_ptr<PendingNotification> pending) {
  g_dbus_connection_call(notification_bus_.get(), kService, kPath, kInterface, "GetCapabilities",
                         nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kServiceTimeout,
                         notification_calls_.get(), on_capabilities, pending.release());
}

void GtkBackend::send_notification(std::unique_ptr<PendingNotification> pending, bool body_markup) {
  const NotificationRequest& request = pending->request;
  const NotificationSettings& settings = notification_settings_;
  const std::string app_id = valid_utf8(settings.app_id);
  // The summary is plain text for every service; only the body may be read as markup.
  const std::string body =
      valid_utf8(body_markup ? escape_body_markup(request.body) : request.body);

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", valid_utf8(settings.open_label).c_str());

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id.c_str()));
  for (const auto& [key, value] : request.extra) {
    const std::string name = valid_utf8(settings.extra_prefix + key);
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    g_variant_builder_add(&hints, "{sv}", name.c_str(), g_variant_new_string(text.c_str()));
  }

  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", app_id.c_str(), guint32{0}, "",
                    valid_utf8(request.title).c_str(), body.c_str(), &actions, &hints, -1);
  g_dbus_connection_call(notification_bus_.get(), kService, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kServiceTimeout,
                         notification_calls_.get(), on_notified, pending.release());
}

void GtkBackend::notification_shown(std::unique_ptr<PendingNotification> pending,
                                    std::uint32_t service_id) {
  open_notifications_.add(
      service_id, NotificationRecord{pending->request.id, std::move(pending->request.extra)});
  auto done = std::move(pending->done);
  pending.reset();
  done(Status{});
}

void GtkBackend::handle_notification_signal(const char* signal, GVariant* parameters) {
  const std::string_view name(signal ? signal : "");
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 service_id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &service_id, &action);
    // Only the click on the body was offered; ids of other applications' notifications, or of
    // ones forgotten since, find nothing.
    if (g_strcmp0(action, kDefaultAction) != 0) return;
    OpenNotification* open = open_notifications_.find(service_id);
    if (open == nullptr || open->acted) return;
    open->acted = true;
    report_notification_action(NotificationAction{"tap", open->record});
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 service_id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &service_id, &reason);
    auto closed = open_notifications_.take(service_id);
    if (closed && !closed->acted) {
      report_notification_action(NotificationAction{"dismissed", std::move(closed->record)});
    }
  }
}

void GtkBackend::report_notification_action(NotificationAction action) {
  if (on_notification_action_) on_notification_action_(action);
}

void GtkBackend::shutdown_notifications() {
  if (notification_calls_) g_cancellable_cancel(notification_calls_.get());
  if (notification_bus_ && notification_signals_ != 0) {
    g_dbus_connection_signal_unsubscribe(notification_bus_.get(), notification_signals_);
  }
  notification_signals_ = 0;
  open_notifications_.clear();
}

}  // namespace korvel::window_shell::gtk
