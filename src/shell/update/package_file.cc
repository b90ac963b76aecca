#include "shell/update/package_file.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace korvel::shell {

namespace {

constexpr std::string_view kPackageFileName = "korvel-desktop-update.exe";

window_shell::Error errno_error() { return window_shell::make_error(system_error_text(errno)); }

}  // namespace

std::string update_package_path() {
  const char* from_environment = std::getenv("TMPDIR");
  std::string folder =
      from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
  if (folder.back() != '/') {
    folder.push_back('/');
  }
  return folder.append(kPackageFileName);
}

std::string system_error_text(int error_number) {
  char buffer[256] = {};
  // The GNU variant: returns either `buffer` or a static text.
  return strerror_r(error_number, buffer, sizeof buffer);
}

window_shell::Result<PackageFile> PackageFile::create(const std::string& path) {
  // Unlinking the name drops a planted link or hard link without touching its target; in a sticky
  // folder it fails for another user's file, which is then refused rather than written into. The
  // exclusive create then fails if anything reappeared at the name in between.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return errno_error();
  }
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return errno_error();
  }
  return PackageFile(descriptor);
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

PackageFile::~PackageFile() { (void)close(); }

window_shell::Status PackageFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno_error();
    }
    if (written == 0) {
      return window_shell::make_error(system_error_text(ENOSPC));  // no progress is no room
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

window_shell::Status PackageFile::close() {
  if (descriptor_ < 0) {
    return {};
  }
  // Linux releases the descriptor even when close reports an error: never retry it.
  const int result = ::close(std::exchange(descriptor_, -1));
  if (result != 0 && errno != EINTR) {
    return errno_error();
  }
  return {};
}

}  // namespace korvel::shell
