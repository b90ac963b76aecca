#pragma once
// Owning pointers for the C handles of GLib, GObject and WebKit, so that every early return
// releases what it took.

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace korvel::window_shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct GVariantDeleter {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GVariantIterDeleter {
  void operator()(GVariantIter* iter) const { g_variant_iter_free(iter); }
};
struct GDBusNodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
struct GListDeleter {
  void operator()(GList* list) const { g_list_free(list); }
};

// Owns one reference of a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" result).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a newly made object whose reference may be floating (every GtkWidget but a toplevel):
// sinking makes that reference ours, so a container the widget goes into takes its own and the
// widget outlives neither early.
template <typename T>
GObjectPtr<T> sink(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

// Takes a new reference of a borrowed object.
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using GVariantIterPtr = std::unique_ptr<GVariantIter, GVariantIterDeleter>;
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;
// Owns the list's links only, not what they point to.
using GListPtr = std::unique_ptr<GList, GListDeleter>;

// Collects a GError out-parameter: `GErrorSlot error; f(..., error.out());`.
class GErrorSlot {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }
  const GError* get() const { return raw_; }
  ~GErrorSlot() {
    if (raw_) g_error_free(raw_);
  }
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace korvel::window_shell::gtk
