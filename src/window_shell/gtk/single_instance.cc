// The single-instance guard: the running instance owns a well-known name on the session bus,
// derived from the application id. The bus drops the name when its owner dies, so no stale
// endpoint survives a crash; different application ids own different names. A later launch
// waits in the bus's queue for the name while it hands over, so that when the running instance
// is on its way out the name passes straight to the new launch.

#include <gio/gio.h>

#include <string>
#include <utility>

#include "common/c_callback_fence.h"
#include "window_shell/bus_name.h"
#include "window_shell/gtk/gtk_backend_impl.h"

namespace korvel::window_shell::gtk {
namespace {

constexpr const char* kInterface = "com.korvel.WindowShell.Instance";
constexpr const char* kMethod = "Launch";
constexpr int kCallTimeoutMs = 10000;
constexpr int kTakeOverTimeoutMs = 10000;
constexpr guint32 kQueueForTheName = 0;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

constexpr const char* kIntrospection =
    "<node><interface name='com.korvel.WindowShell.Instance'>"
    "<method name='Launch'><arg type='as' name='argv' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

std::string object_path_for(const std::string& bus_name) {
  std::string path = "/";
  for (char c : bus_name) path += c == '.' ? '/' : (g_ascii_isalnum(c) ? c : '_');
  return path + "/Instance";
}

std::string working_folder() {
  GCharPtr cwd(g_get_current_dir());
  return cwd ? cwd.get() : "";
}

void answer_second_launch(const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, GtkBackend& backend) {
  if (g_strcmp0(method, kMethod) != 0) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
    return;
  }
  GVariantIter* raw_iter = nullptr;
  const char* cwd = nullptr;
  g_variant_get(parameters, "(as&s)", &raw_iter, &cwd);
  GVariantIterPtr iter(raw_iter);
  std::vector<std::string> argv;
  const char* arg = nullptr;
  while (g_variant_iter_next(iter.get(), "&s", &arg)) argv.emplace_back(arg);
  std::string folder = cwd ? cwd : "";
  g_dbus_method_invocation_return_value(invocation, nullptr);
  backend.handle_second_launch(std::move(argv), std::move(folder));
}

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  fence_c_callback_or_report("second launch", [&] {
    answer_second_launch(method, parameters, invocation, *static_cast<GtkBackend*>(self));
  });
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

Result<guint32> request_name(GDBusConnection* bus, const std::string& name) {
  GErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kQueueForTheName), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error.out()));
  if (!reply) return make_error(std::string("cannot request the bus name: ") + error.message());
  guint32 code = 0;
  g_variant_get(reply.get(), "(u)", &code);
  return code;
}

// Calls the owner by its unique name: should the well-known name pass to this process meanwhile,
// the call must not come back to it.
Status hand_over(GDBusConnection* bus, const std::string& owner, const std::string& path,
                 const std::vector<std::string>& argv) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  for (const auto& arg : argv) g_variant_builder_add(&args, "s", arg.c_str());
  const std::string cwd = working_folder();
  GErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_sync(bus, owner.c_str(), path.c_str(), kInterface,
                                                kMethod, g_variant_new("(ass)", &args, cwd.c_str()),
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallTimeoutMs, nullptr, error.out()));
  if (!reply)
    return make_error(std::string("the running instance did not answer: ") + error.message());
  return {};
}

// The unique name of the name's owner, or "" when it has none.
std::string name_owner(GDBusConnection* bus, const std::string& name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, nullptr));
  if (!reply) return {};
  const char* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  return owner ? owner : "";
}

// Gives the name up, or leaves its queue.
void release_name(GDBusConnection* bus, const std::string& name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, nullptr));
}

// Notes the bus's NameAcquired signal for `name` from its construction on, in a context of its
// own that only `wait` runs: start-up has no main loop running yet.
class NameAcquiredWait {
 public:
  NameAcquiredWait(GDBusConnection* bus, const std::string& name)
      : bus_(bus), context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
    subscription_ = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameAcquired",
        "/org/freedesktop/DBus", name.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, &on_acquired, &acquired_,
        nullptr);
    g_main_context_pop_thread_default(context_);
  }
  ~NameAcquiredWait() {
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_main_context_unref(context_);
  }
  NameAcquiredWait(const NameAcquiredWait&) = delete;
  NameAcquiredWait& operator=(const NameAcquiredWait&) = delete;

  bool wait(int timeout_ms) {
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout_ms));
    bool expired = false;
    g_source_set_callback(timer, &on_expired, &expired, nullptr);
    g_source_attach(timer, context_);
    while (!acquired_ && !expired) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return acquired_;
  }

 private:
  static void on_acquired(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant*, gpointer flag) {
    *static_cast<bool*>(flag) = true;
  }
  static gboolean on_expired(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }

  GDBusConnection* bus_;
  GMainContext* context_;
  guint subscription_ = 0;
  bool acquired_ = false;
};

}  // namespace

InstanceClaim GtkBackend::claim_single_instance(
    const std::string& app_id, const std::string& id_namespace,
    std::function<void(std::vector<std::string>, std::string)> on_second_launch) {
  GErrorSlot error;
  bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus_) {
    return {InstanceRole::Unguarded, std::string("no session bus: ") + error.message()};
  }
  const std::string name = bus_name_for(app_id, id_namespace);
  const std::string path = object_path_for(name);
  on_second_launch_ = std::move(on_second_launch);

  // The object is in place before the name is taken, so a later launch never meets an owner
  // that cannot take its call.
  GDBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  const guint registration = g_dbus_connection_register_object(
      bus_.get(), path.c_str(), node->interfaces[0], &kVTable, this, nullptr, error.out());
  if (registration == 0) {
    return {InstanceRole::Unguarded, std::string("cannot export the instance: ") + error.message()};
  }
  instance_name_ = name;
  instance_registration_ = registration;

  NameAcquiredWait acquired(bus_.get(), name);
  auto code = request_name(bus_.get(), name);
  if (!code) {
    release_instance_name();
    return {InstanceRole::Unguarded, code.error().message};
  }
  if (code.value() == kPrimaryOwner || code.value() == kAlreadyOwner) {
    return {InstanceRole::Primary, {}};
  }
  // Queued behind a running instance.
  const std::string owner = name_owner(bus_.get(), name);
  if (owner == g_dbus_connection_get_unique_name(bus_.get())) return {InstanceRole::Primary, {}};
  Status handed = owner.empty() ? make_error("the running instance ended")
                                : hand_over(bus_.get(), owner, path, settings_.argv);
  if (handed) {
    release_instance_name();
    return {InstanceRole::HandedOver, {}};
  }
  // An instance that is ending gives up its object first and the name right after it: the
  // name then comes to this launch, which is next in the queue.
  if (acquired.wait(kTakeOverTimeoutMs)) return {InstanceRole::Primary, {}};
  release_instance_name();
  return {InstanceRole::Unguarded, handed.error().message};
}

void GtkBackend::release_instance_name() {
  const guint registration = instance_registration_.exchange(0);
  if (registration == 0) return;
  g_dbus_connection_unregister_object(bus_.get(), registration);
  release_name(bus_.get(), instance_name_);
}

void GtkBackend::handle_second_launch(std::vector<std::string> argv, std::string cwd) {
  if (on_second_launch_) on_second_launch_(std::move(argv), std::move(cwd));
}

}  // namespace korvel::window_shell::gtk
