// The single-instance guard: the running instance owns a well-known name on the session bus,
// derived from the application id. The bus drops the name when its owner dies, so no stale
// endpoint survives a crash; different application ids own different names.

#include <gio/gio.h>

#include <string>
#include <utility>

#include "window_shell/gtk/gtk_backend_impl.h"

namespace korvel::window_shell::gtk {
namespace {

constexpr const char* kInterface = "com.korvel.WindowShell.Instance";
constexpr const char* kMethod = "Launch";
constexpr int kCallTimeoutMs = 10000;
constexpr guint32 kDoNotQueue = 0x4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

constexpr const char* kIntrospection =
    "<node><interface name='com.korvel.WindowShell.Instance'>"
    "<method name='Launch'><arg type='as' name='argv' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

bool name_char(char c) { return g_ascii_isalnum(c) || c == '_' || c == '-'; }

// A valid bus name from the application id: elements of [A-Za-z0-9_-], none starting with a
// digit, at least two of them.
std::string bus_name_for(const std::string& app_id) {
  std::string name;
  bool element_start = true;
  for (char c : app_id) {
    if (c == '.') {
      if (!element_start) name += '.';
      element_start = true;
      continue;
    }
    if (element_start && g_ascii_isdigit(c)) name += '_';
    name += name_char(c) ? c : '_';
    element_start = false;
  }
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.find('.') == std::string::npos) name = "com.korvel." + (name.empty() ? "app" : name);
  return name;
}

std::string object_path_for(const std::string& bus_name) {
  std::string path = "/";
  for (char c : bus_name) path += c == '.' ? '/' : (g_ascii_isalnum(c) ? c : '_');
  return path + "/Instance";
}

std::string working_folder() {
  GCharPtr cwd(g_get_current_dir());
  return cwd ? cwd.get() : "";
}

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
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
  static_cast<GtkBackend*>(self)->handle_second_launch(std::move(argv), std::move(folder));
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

Result<guint32> request_name(GDBusConnection* bus, const std::string& name) {
  GErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error.out()));
  if (!reply) return make_error(std::string("cannot request the bus name: ") + error.message());
  guint32 code = 0;
  g_variant_get(reply.get(), "(u)", &code);
  return code;
}

Status hand_over(GDBusConnection* bus, const std::string& name, const std::string& path,
                 const std::vector<std::string>& argv) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  for (const auto& arg : argv) g_variant_builder_add(&args, "s", arg.c_str());
  const std::string cwd = working_folder();
  GErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), kInterface,
                                                kMethod, g_variant_new("(ass)", &args, cwd.c_str()),
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallTimeoutMs, nullptr, error.out()));
  if (!reply)
    return make_error(std::string("the running instance did not answer: ") + error.message());
  return {};
}

}  // namespace

InstanceClaim GtkBackend::claim_single_instance(
    const std::string& app_id,
    std::function<void(std::vector<std::string>, std::string)> on_second_launch) {
  GErrorSlot error;
  bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus_) {
    return {InstanceRole::Unguarded, std::string("no session bus: ") + error.message()};
  }
  const std::string name = bus_name_for(app_id);
  const std::string path = object_path_for(name);
  on_second_launch_ = std::move(on_second_launch);

  // The object is in place before the name is taken, so a later launch never meets an owner
  // that cannot take its call.
  GDBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  instance_registration_ = g_dbus_connection_register_object(
      bus_.get(), path.c_str(), node->interfaces[0], &kVTable, this, nullptr, error.out());
  if (instance_registration_ == 0) {
    return {InstanceRole::Unguarded, std::string("cannot export the instance: ") + error.message()};
  }

  // Two tries: an owner that ends between our request and our call leaves the name free.
  std::string diagnostic;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto code = request_name(bus_.get(), name);
    if (!code) return {InstanceRole::Unguarded, code.error().message};
    if (code.value() == kPrimaryOwner || code.value() == kAlreadyOwner) {
      return {InstanceRole::Primary, {}};
    }
    auto handed = hand_over(bus_.get(), name, path, settings_.argv);
    if (handed) {
      g_dbus_connection_unregister_object(bus_.get(), instance_registration_);
      instance_registration_ = 0;
      return {InstanceRole::HandedOver, {}};
    }
    diagnostic = handed.error().message;
  }
  g_dbus_connection_unregister_object(bus_.get(), instance_registration_);
  instance_registration_ = 0;
  return {InstanceRole::Unguarded, diagnostic};
}

void GtkBackend::handle_second_launch(std::vector<std::string> argv, std::string cwd) {
  if (on_second_launch_) on_second_launch_(std::move(argv), std::move(cwd));
}

}  // namespace korvel::window_shell::gtk
