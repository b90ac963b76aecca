#include "window_shell/gtk/icon_pixbuf.h"

#include <glib/gstdio.h>

#include <algorithm>

namespace korvel::window_shell::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from_icon(const IconView& icon) {
  if (!icon.rgba || icon.width == 0 || icon.height == 0) return nullptr;
  const gsize stride = gsize{icon.width} * 4;
  // Icon pixels are static program data (see IconView), so the pixbuf borrows them. A 4 MiB
  // copy, even a short-lived one, stays in the heap once freed: malloc keeps it for reuse.
  auto bytes = GBytesPtr(g_bytes_new_static(icon.rgba, stride * icon.height));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                         static_cast<int>(icon.width),
                                         static_cast<int>(icon.height), static_cast<int>(stride)));
}

std::vector<GObjectPtr<GdkPixbuf>> window_icon_sizes(const IconView& icon) {
  // The toolkit copies every window icon into the _NET_WM_ICON property and draws one into a
  // shared-memory pixmap for the window-manager hints; at 1024 x 1024 that held 8 MiB for the
  // whole run. Docks and switchers ask for 256 pixels at most.
  static constexpr int kSides[] = {256, 128, 64, 48, 32, 24, 16};
  std::vector<GObjectPtr<GdkPixbuf>> sizes;
  auto full = pixbuf_from_icon(icon);
  if (!full) return sizes;
  const int longest = static_cast<int>(std::max(icon.width, icon.height));
  for (int side : kSides) {
    if (side > longest) continue;
    // Each size from the one above it: cheaper than from the full icon every time.
    GdkPixbuf* source = sizes.empty() ? full.get() : sizes.back().get();
    const int width = std::max(1, static_cast<int>(icon.width) * side / longest);
    const int height = std::max(1, static_cast<int>(icon.height) * side / longest);
    auto scaled = adopt(gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_BILINEAR));
    if (scaled) sizes.push_back(std::move(scaled));
  }
  if (sizes.empty()) sizes.push_back(std::move(full));  // an icon smaller than every size
  return sizes;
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
