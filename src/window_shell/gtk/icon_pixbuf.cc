#include "window_shell/gtk/icon_pixbuf.h"

#include <glib/gstdio.h>

#include <algorithm>

namespace korvel::window_shell::gtk {

namespace {

GObjectPtr<GdkPixbuf> pixbuf_from_pixels(const std::uint8_t* rgba, std::uint32_t width,
                                         std::uint32_t height) {
  if (!rgba || width == 0 || height == 0) return nullptr;
  const gsize stride = gsize{width} * 4;
  // Icon pixels are static program data (see IconView), so the pixbuf borrows them. A 4 MiB
  // copy, even a short-lived one, stays in the heap once freed: malloc keeps it for reuse.
  auto bytes = GBytesPtr(g_bytes_new_static(rgba, stride * height));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                         static_cast<int>(width), static_cast<int>(height),
                                         static_cast<int>(stride)));
}

// `<dir>/<name>.png`, once its folder exists.
Result<std::string> icon_file_path(const std::string& dir, const std::string& name) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    return make_error("cannot create the icon folder " + dir);
  }
  GCharPtr path(g_build_filename(dir.c_str(), (name + ".png").c_str(), nullptr));
  return std::string(path.get());
}

}  // namespace

GObjectPtr<GdkPixbuf> pixbuf_from_icon(const IconView& icon) {
  return pixbuf_from_pixels(icon.rgba, icon.width, icon.height);
}

std::vector<GObjectPtr<GdkPixbuf>> window_icon_sizes(const IconView& icon) {
  // The toolkit copies every window icon into the _NET_WM_ICON property and draws one into a
  // shared-memory pixmap for the window-manager hints; at 1024 x 1024 that held 8 MiB for the
  // whole run. So the window manager gets the sizes made at build time, and the full icon only
  // when there are none.
  std::vector<GObjectPtr<GdkPixbuf>> sizes;
  for (const IconPixels& size : icon.smaller) {
    if (auto pixbuf = pixbuf_from_pixels(size.rgba, size.width, size.height)) {
      sizes.push_back(std::move(pixbuf));
    }
  }
  if (sizes.empty()) {
    if (auto full = pixbuf_from_icon(icon)) sizes.push_back(std::move(full));
  }
  return sizes;
}

Status write_icon_png(const IconView& icon, const std::string& dir, const std::string& name,
                      int max_side) {
  GObjectPtr<GdkPixbuf> pixbuf;
  if (icon.png.empty()) {
    pixbuf = pixbuf_from_icon(icon);
    if (!pixbuf) return make_error("the icon has no pixels");
    const int longest = static_cast<int>(std::max(icon.width, icon.height));
    if (longest > max_side) {
      const int width = std::max(1, static_cast<int>(icon.width) * max_side / longest);
      const int height = std::max(1, static_cast<int>(icon.height) * max_side / longest);
      pixbuf = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_HYPER));
      if (!pixbuf) return make_error("cannot scale the icon");
    }
  }
  auto path = icon_file_path(dir, name);
  if (!path) return path.error();
  GErrorSlot error;
  const bool written =
      pixbuf ? gdk_pixbuf_save(pixbuf.get(), path.value().c_str(), "png", error.out(), nullptr)
             : g_file_set_contents(path.value().c_str(),
                                   reinterpret_cast<const char*>(icon.png.data()),
                                   static_cast<gssize>(icon.png.size()), error.out());
  if (!written) return make_error(std::string("cannot write the icon: ") + error.message());
  return {};
}

}  // namespace korvel::window_shell::gtk
