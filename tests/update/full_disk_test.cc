/*
 * Runs an update whose 1 MiB package cannot fit on a 64 KiB tmpfs mounted inside the fixture's
 * temporary folder, with TMPDIR pointed at it so the package is written there. SetUp mounts only
 * after the base SetUp succeeded, and skips the test where mounting is not permitted. TearDown
 * detaches the mount before the base TearDown clears the folder that holds the mount point.
 */
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/sha256.h"
#include "update_server_fixture.h"

namespace korvel::shell::testing {
namespace {

using ::testing::StartsWith;

// A temporary folder on a 64 KiB file system of its own.
class UpdateFullDiskTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    if (HasFatalFailure()) return;
    disk_ = temp_folder_ / "disk";
    std::filesystem::create_directory(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
    ::setenv("TMPDIR", disk_.c_str(), 1);
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    UpdateTest::TearDown();
  }

  std::filesystem::path disk_;
  bool mounted_ = false;
};

TEST_F(UpdateFullDiskTest, AWriteThatDoesNotFitFailsAndKeepsWhatWasWritten) {
  // 1 MiB is sixteen times the 64 KiB disk, so the package write must run out of space part way
  // through.
  constexpr std::size_t kSize = 1 << 20;
  const UpdateOutcome outcome =
      run(url("/file?size=" + std::to_string(kSize)), net::sha256_hex(package_body(kSize)));
  EXPECT_EQ(outcome.text, "写入更新包失败：No space left on device");
  const std::filesystem::path package = disk_ / "korvel-desktop-update.exe";
  ASSERT_TRUE(std::filesystem::exists(package));
  // Whatever was written before the failure stays in the package, and it can be no larger than the
  // whole file system.
  EXPECT_LE(std::filesystem::file_size(package), 64u * 1024u);
  EXPECT_TRUE(steps().empty());
}

}  // namespace
}  // namespace korvel::shell::testing
