#include "window_shell/gtk/icon_pixbuf.h"

#include <glib/gstdio.h>

#include <algorithm>

namespace korvel::window_shell::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from_icon(const IconView& icon) {
  if (!icon.rgba || icon.width == 0 || icon.height == 0) return nullptr;
  const gsize stride = gsize{icon.width} * 4;
  // The icon data is static, but a copy keeps the pixbuf independent of where it came from.
  auto bytes = GBytesPtr(g_bytes_new(icon.rgba, stride * icon.height));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                         static_cast<int>(icon.width),
                                         static_cast<int>(icon.height), static_cast<int>(stride)));
}

Status write_icon_png(const IconView& icon, const std::string& dir, const std::string& name,
                      int max_side) {
  auto pixbuf = pixbuf_from_icon(icon);
  if (!pixbuf) return make_error("the icon has no pixels");
  const int longest = static_cast<int>(std::max(icon.width, icon.height));
  if (longest > max_side) {
    const int width = std::max(1, static_cast<int>(icon.width) * max_side / longest);
    const int height = std::max(1, static_cast<int>(icon.height) * max_side / longest);
    pixbuf = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_HYPER));
    if (!pixbuf) return make_error("cannot scale the icon");
  }
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    return make_error("cannot create the icon folder " + dir);
  }
  GCharPtr path(g_build_filename(dir.c_str(), (name + ".png").c_str(), nullptr));
  GErrorSlot error;
  if (!gdk_pixbuf_save(pixbuf.get(), path.get(), "png", error.out(), nullptr)) {
    return make_error(std::string("cannot write the icon: ") + error.message());
  }
  return {};
}

}  // namespace korvel::window_shell::gtk
