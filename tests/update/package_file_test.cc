/*
 * Tests update_package_path and PackageFile::create. The fixture gives each test its own folder
 * made with mkdtemp and a package path inside it, and removes the folder and anything planted in
 * it afterwards. The tests cover four things: how TMPDIR picks the package folder, that create
 * replaces whatever sits at the name without writing through it, that create refuses a non-empty
 * directory, and that the new file's mode is 0666 less the umask.
 */
#include "shell/update/package_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class UpdatePackageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-package-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer. On
    // success, pattern holds the real folder name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = folder_ / "korvel-desktop-update.exe";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path path_;
};

// A trailing slash gives no doubled separator. An empty TMPDIR falls back to /tmp, the same as an
// unset one.
TEST(UpdatePackagePath, ComesFromTmpdirElseTmp) {
  struct Case {
    const char* tmpdir;  // nullptr: unset
    const char* path;
  };
  const Case cases[] = {
      {"/var/tmp/u", "/var/tmp/u/korvel-desktop-update.exe"},
      {"/var/tmp/u/", "/var/tmp/u/korvel-desktop-update.exe"},
      {"", "/tmp/korvel-desktop-update.exe"},
      {nullptr, "/tmp/korvel-desktop-update.exe"},
  };
  for (const Case& c : cases) {
    if (c.tmpdir != nullptr) {
      ::setenv("TMPDIR", c.tmpdir, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(update_package_path(), c.path) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
  ::unsetenv("TMPDIR");
}

// Whatever was left at the name, the package becomes a fresh file of ours and nothing the old
// name pointed at is written.
TEST_F(UpdatePackageFileTest, ReplacesWhateverIsAtTheNameWithoutWritingThroughIt) {
  // The planted links point at victim, so victim's unchanged contents show that create never
  // opened the old name's target.
  const fs::path victim = folder_ / "victim";
  struct Case {
    const char* name;
    void (*plant)(const fs::path& victim, const fs::path& at);
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}},
      {"an old package", [](const fs::path&, const fs::path& at) { std::ofstream(at) << "old"; }},
      {"a symbolic link", [](const fs::path& v, const fs::path& at) { fs::create_symlink(v, at); }},
      {"a dangling link",
       [](const fs::path& v, const fs::path& at) { fs::create_symlink(v.string() + "-x", at); }},
      {"a hard link", [](const fs::path& v, const fs::path& at) { fs::create_hard_link(v, at); }},
      {"a folder link",
       [](const fs::path& v, const fs::path& at) {
         fs::create_directory_symlink(v.parent_path(), at);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case so that damage from an earlier case cannot hide a later one. In the
    // hard link case, victim and path_ share one file, so writing in place would change victim.
    std::ofstream(victim) << "not yours";
    c.plant(victim, path_);
    {
      auto file = PackageFile::create(path_.string());
      ASSERT_TRUE(file.ok()) << file.error().message;
      ASSERT_TRUE(file.value().write_all("package").ok());
      ASSERT_TRUE(file.value().close().ok());
    }
    // symlink_status looks at the name itself, so a link left at path_ fails this check even if
    // its target is a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
    EXPECT_EQ(contents(path_), "package");
    EXPECT_EQ(contents(victim), "not yours");
    EXPECT_FALSE(fs::exists(victim.string() + "-x")) << "a dangling link's target never appears";
    fs::remove(path_);
  }
}

TEST_F(UpdatePackageFileTest, RefusesANameItCannotClear) {
  fs::create_directory(path_);
  std::ofstream(path_ / "inside") << "x";
  auto file = PackageFile::create(path_.string());
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().message, "Is a directory");
  EXPECT_TRUE(fs::exists(path_ / "inside"));
}

TEST_F(UpdatePackageFileTest, PermissionBitsAre666LessTheUmask) {
  for (const mode_t mask : {000, 022, 077}) {
    const mode_t previous = ::umask(mask);
    // path_ is not removed between iterations, so the second and third calls find the previous
    // package at the name. The bits checked below therefore come from a freshly created file.
    auto file = PackageFile::create(path_.string());
    ::umask(previous);
    ASSERT_TRUE(file.ok());
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // 07777 drops the file-type bits. For example, a mask of 077 leaves 0666 & ~077 = 0600, and
    // 022 leaves 0644.
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask) << std::oct << mask;
  }
}

}  // namespace
}  // namespace korvel::shell
