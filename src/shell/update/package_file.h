#pragma once
// The downloaded update package on disk. The temporary folder is usually shared with other users,
// so the file is always a fresh one of ours: nothing planted at its name (a link, a hard link, a
// file someone else can still write to) is ever followed, truncated or written.

#include <string>
#include <string_view>

#include "window_shell/result.h"

namespace korvel::shell {

// `TMPDIR` when set and not empty, else "/tmp" (Linux reports no other per-user folder), joined
// with the package's file name.
std::string update_package_path();

// The text of an errno value, as the system words it.
std::string system_error_text(int error_number);

class PackageFile {
 public:
  // Removes whatever has `path` as its name and creates a new regular file there exclusively,
  // with permission bits 666 reduced by the file-creation mask.
  static window_shell::Result<PackageFile> create(const std::string& path);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();

  // Appends every byte of `bytes`, retrying short writes.
  window_shell::Status write_all(std::string_view bytes);
  // Closes the file, reporting what the file system only tells at close.
  window_shell::Status close();

 private:
  explicit PackageFile(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

}  // namespace korvel::shell
