// Servers and temporary folders that misbehave. Every case ends the call with its failure text and
// leaves the package file in the state its failure promises (untouched, partial, deleted or never
// created); none reports progress after it failed and none starts the installer or asks to exit.

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/sha256.h"
#include "update_server_fixture.h"

namespace korvel::shell::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kPrevious[] = "previous package";
constexpr char kDigestMismatch[] = "安装包校验失败，请重试";
constexpr uid_t kOtherUser = 65534;
constexpr uid_t kCallingUser = 65533;

std::string digest_of(std::size_t size) { return net::sha256_hex(package_body(size)); }

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A loopback listener that takes the client's first TLS flight and then breaks the handshake.
class BrokenTlsServer {
 public:
  enum class Breaks {
    CloseAfterHello,   // hangs up without a byte of answer
    ResetAfterHello,   // hangs up with a TCP reset
    CloseInsideHello,  // starts a ServerHello record and hangs up in the middle of it
    AnswerPlainHttp,   // speaks HTTP on the TLS port
    NeverAnswer,       // keeps the connection open and says nothing
  };

  explicit BrokenTlsServer(Breaks breaks) : breaks_(breaks) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (::bind(listener_.get(), any, length) != 0 || ::listen(listener_.get(), 8) != 0 ||
        ::getsockname(listener_.get(), any, &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~BrokenTlsServer() {
    // Wakes the blocked accept; the thread then ends.
    ::shutdown(listener_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  BrokenTlsServer(const BrokenTlsServer&) = delete;
  BrokenTlsServer& operator=(const BrokenTlsServer&) = delete;

  int port() const { return port_; }

 private:
  void serve() {
    for (;;) {
      Descriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.get() < 0) return;
      char hello[16384];
      if (::read(client.get(), hello, sizeof hello) <= 0) continue;
      misbehave(client.get());
    }
  }

  void misbehave(int client) {
    switch (breaks_) {
      case Breaks::CloseAfterHello:
        return;
      case Breaks::ResetAfterHello: {
        const linger abort_on_close{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        return;
      }
      case Breaks::CloseInsideHello: {
        // A handshake record that announces 122 bytes, and the first 6 of them.
        static constexpr char kPiece[] = "\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03";
        (void)!::write(client, kPiece, sizeof kPiece - 1);
        return;
      }
      case Breaks::AnswerPlainHttp: {
        static constexpr char kAnswer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        (void)!::write(client, kAnswer, sizeof kAnswer - 1);
        return;
      }
      case Breaks::NeverAnswer: {
        char ignored[4096];
        while (::read(client, ignored, sizeof ignored) > 0) {
        }
        return;
      }
    }
  }

  Breaks breaks_;
  Descriptor listener_;
  int port_ = 0;
  std::thread thread_;
};

// What a failed call leaves at the package path, given that an older package lay there before.
enum class Leaves {
  Untouched,  // the older package, byte for byte
  Partial,    // a fresh file holding the first `partial` bytes of the body
  Deleted,    // nothing
};

struct Ending {
  std::string text_prefix;
  std::string mentions;  // a piece of the underlying error's description
  Leaves leaves;
  std::size_t partial = 0;
};

class UpdateFaultTest : public UpdateTest {
 protected:
  // Asserts everything a failure promises, for a call that began with kPrevious at the path.
  void expect_ending(const UpdateOutcome& outcome, const Ending& ending,
                     std::size_t events_before) {
    EXPECT_FALSE(outcome.ok);
    EXPECT_THAT(outcome.text, StartsWith(ending.text_prefix));
    EXPECT_THAT(outcome.text, HasSubstr(ending.mentions));
    const std::vector<nlohmann::json> sent = events();
    const std::vector<nlohmann::json> new_events(sent.begin() + events_before, sent.end());
    switch (ending.leaves) {
      case Leaves::Untouched:
        EXPECT_EQ(read_package(), kPrevious);
        EXPECT_TRUE(new_events.empty()) << "no progress before the first chunk";
        break;
      case Leaves::Partial:
        ASSERT_TRUE(package_exists());
        EXPECT_EQ(read_package(), package_body(ending.partial));
        ASSERT_FALSE(new_events.empty());
        EXPECT_EQ(new_events.back().at("downloaded"), ending.partial) << "none after the failure";
        break;
      case Leaves::Deleted:
        EXPECT_FALSE(package_exists());
        break;
    }
    for (const nlohmann::json& event : new_events) {
      EXPECT_FALSE(event.contains("status")) << event;
    }
    EXPECT_TRUE(steps().empty()) << "nothing started, no exit asked";
  }
};

struct NetworkFault {
  const char* name;
  std::string target;
  std::string host = "localhost";
  // Set: the address is a BrokenTlsServer's, not the shared server's.
  std::optional<BrokenTlsServer::Breaks> broken_tls = std::nullopt;
  std::size_t digest_size = 0;
  Ending ending;
};

TEST_F(UpdateFaultTest, MisbehavingServersEndWithTheirTextAndTheirFileState) {
  using Breaks = BrokenTlsServer::Breaks;
  const std::vector<NetworkFault> faults = {
      // The server ends the TLS session properly, only sooner than it said.
      {.name = "Content-Length larger than the body",
       .target = "/claims-more?size=100000&send=30000",
       .digest_size = 100000,
       .ending = {"下载中断：", "70000 bytes remaining", Leaves::Partial, 30000}},
      // libcurl stops at the declared length, so what was written is the declared prefix and
      // the digest of the whole body no longer matches it.
      {.name = "Content-Length smaller than the body",
       .target = "/claims-less?size=100000&declare=1000",
       .digest_size = 100000,
       .ending = {kDigestMismatch, "", Leaves::Deleted}},
      {.name = "negative Content-Length",
       .target = "/length-text?value=-5&size=300",
       .digest_size = 300,
       .ending = {"下载失败：", "Content-Length", Leaves::Untouched}},
      {.name = "Content-Length that is no number",
       .target = "/length-text?value=ten&size=300",
       .digest_size = 300,
       .ending = {"下载失败：", "Content-Length", Leaves::Untouched}},
      {.name = "malformed chunked body",
       .target = "/bad-chunked?size=3000",
       .digest_size = 3000,
       .ending = {"下载中断：", "chunked", Leaves::Partial, 3000}},
      {.name = "an answer that is not HTTP",
       .target = "/no-http",
       .ending = {"下载失败：", "HTTP/0.9", Leaves::Untouched}},
      {.name = "redirect loop",
       .target = "/loop",
       .ending = {"下载失败：", "redirects", Leaves::Untouched}},
      // Whatever the server says, the package is never read from the local disk.
      {.name = "redirect to file:",
       .target = "/redirect-to?location=file:///etc/hostname",
       .ending = {"下载失败：", "file", Leaves::Untouched}},
      {.name = "redirect to ftp:",
       .target = "/redirect-to?location=ftp://localhost/file",
       .ending = {"下载失败：", "ftp", Leaves::Untouched}},
      {.name = "handshake refused with an alert",
       .target = "/file?size=10",
       .host = "tls-refused.localhost",
       .ending = {"下载失败：", "handshake failure", Leaves::Untouched}},
      {.name = "closed after the client's hello",
       .target = "/file?size=10",
       .broken_tls = Breaks::CloseAfterHello,
       .ending = {"下载失败：", "SSL", Leaves::Untouched}},
      {.name = "reset after the client's hello",
       .target = "/file?size=10",
       .broken_tls = Breaks::ResetAfterHello,
       .ending = {"下载失败：", "reset by peer", Leaves::Untouched}},
      {.name = "closed inside the server's hello",
       .target = "/file?size=10",
       .broken_tls = Breaks::CloseInsideHello,
       .ending = {"下载失败：", "SSL", Leaves::Untouched}},
      {.name = "plain HTTP on the TLS port",
       .target = "/file?size=10",
       .broken_tls = Breaks::AnswerPlainHttp,
       .ending = {"下载失败：", "wrong version number", Leaves::Untouched}},
  };
  for (const NetworkFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    std::optional<BrokenTlsServer> broken;
    std::string address = url(fault.target, fault.host);
    if (fault.broken_tls) {
      broken.emplace(*fault.broken_tls);
      ASSERT_NE(broken->port(), 0);
      address = "https://" + fault.host + ":" + std::to_string(broken->port()) + fault.target;
    }
    write_package(kPrevious);
    const std::size_t events_before = events().size();
    const UpdateOutcome outcome = run(address, digest_of(fault.digest_size));
    expect_ending(outcome, fault.ending, events_before);
  }
}

TEST_F(UpdateFaultTest, ARedirectLoopStopsAfterTenFollows) {
  const std::size_t requests_before = requests().size();
  const UpdateOutcome outcome = run(url("/loop"), digest_of(0));
  EXPECT_THAT(outcome.text, StartsWith("下载失败："));
  EXPECT_THAT(outcome.text, HasSubstr("10"));
  EXPECT_EQ(requests().size(), requests_before + 11) << "the first request and ten follows";
}

TEST_F(UpdateFaultTest, AHandshakeThatNeverCompletesEndsAtTheConnectionTimeOut) {
  env_.download.connect_timeout = std::chrono::milliseconds(1500);
  BrokenTlsServer silent(BrokenTlsServer::Breaks::NeverAnswer);
  ASSERT_NE(silent.port(), 0);
  write_package(kPrevious);
  const UpdateOutcome outcome =
      run("https://localhost:" + std::to_string(silent.port()) + "/file", digest_of(0));
  expect_ending(outcome, {"下载失败：", "timeout", Leaves::Untouched}, 0);
}

TEST_F(UpdateFaultTest, ContentLengthSmallerThanTheBodyKeepsOnlyTheDeclaredBytes) {
  const UpdateOutcome outcome = run(url("/claims-less?size=100000&declare=1000"), digest_of(1000));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(read_package(), package_body(1000));
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events().back().dump(), R"({"downloaded":1000,"status":"installing","total":1000})");
}

// A temporary folder in which the package cannot be created, even by root.
class UpdateFaultTmpdirTest : public UpdateFaultTest {
 protected:
  enum class Folder {
    ReadOnlyEmpty,    // an empty read-only file system
    ReadOnlyWithOld,  // a read-only view of a folder that holds an older package
    NoFreeInode,      // a file system whose every inode is taken
    Missing,          // a folder that does not exist
  };

  void TearDown() override {
    for (const fs::path& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
    UpdateFaultTest::TearDown();
  }

  std::optional<fs::path> mount_folder(Folder kind) {
    const fs::path at = temp_folder_ / ("mount-" + std::to_string(mounts_.size()));
    if (kind == Folder::Missing) return at;
    fs::create_directory(at);
    constexpr unsigned long kSafe = MS_NOSUID | MS_NODEV;
    bool mounted = false;
    switch (kind) {
      case Folder::ReadOnlyEmpty:
        mounted = ::mount("tmpfs", at.c_str(), "tmpfs", kSafe | MS_RDONLY, "size=64k") == 0;
        break;
      case Folder::ReadOnlyWithOld: {
        const fs::path source = temp_folder_ / "with-old-package";
        fs::create_directory(source);
        std::ofstream(source / "korvel-desktop-update.exe") << kPrevious;
        // A bind mount takes MS_RDONLY only when it is remounted.
        mounted = ::mount(source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted) mounts_.push_back(at);
        mounted = mounted && ::mount(nullptr, at.c_str(), nullptr,
                                     MS_REMOUNT | MS_BIND | MS_RDONLY | kSafe, nullptr) == 0;
        return mounted ? std::optional(at) : std::nullopt;
      }
      case Folder::NoFreeInode:
        // The root folder takes the one inode there is.
        mounted = ::mount("tmpfs", at.c_str(), "tmpfs", kSafe, "size=64k,nr_inodes=1") == 0;
        break;
      case Folder::Missing:
        break;
    }
    if (!mounted) return std::nullopt;
    mounts_.push_back(at);
    return at;
  }

  std::vector<fs::path> mounts_;
};

TEST_F(UpdateFaultTmpdirTest, APackageThatCannotBeCreatedDropsTheResponse) {
  struct Case {
    const char* name;
    Folder folder;
    const char* text;
    std::optional<std::string> left;  // what the path holds afterwards; nullopt: nothing
  };
  const Case cases[] = {
      {"missing folder", Folder::Missing, "无法写入更新包：No such file or directory",
       std::nullopt},
      {"read-only, empty", Folder::ReadOnlyEmpty, "无法写入更新包：Read-only file system",
       std::nullopt},
      {"read-only, older package", Folder::ReadOnlyWithOld, "无法写入更新包：Read-only file system",
       kPrevious},
      {"no free inode", Folder::NoFreeInode, "无法写入更新包：No space left on device",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<fs::path> folder = mount_folder(c.folder);
    if (!folder) GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    ::setenv("TMPDIR", folder->c_str(), 1);
    const std::size_t events_before = events().size();
    const UpdateOutcome outcome = run(url("/file?size=200000"), digest_of(200000));

    EXPECT_EQ(outcome.text, c.text);
    const fs::path package = *folder / "korvel-desktop-update.exe";
    if (c.left) {
      EXPECT_EQ(contents(package), *c.left);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(package)));
    }
    EXPECT_EQ(events().size(), events_before) << "the body is never read";
    EXPECT_TRUE(steps().empty());
  }
}

// Someone else's file at the package path in a sticky, world-writable folder, as /tmp is: an
// executable script that anyone may rewrite, so writing the package into it would let its owner
// swap the installer between the digest check and the start.
class UpdateFaultForeignFileTest : public UpdateFaultTest {
 protected:
  static constexpr char kPlanted[] = "#!/bin/sh\ntouch \"$0.ran\"\n";

  void SetUp() override {
    UpdateFaultTest::SetUp();
    if (HasFatalFailure()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file needs root";
    // The other users must reach the shared folder and the test CA.
    fs::permissions(temp_folder_, fs::perms(0755));
    shared_ = temp_folder_ / "shared";
    fs::create_directory(shared_);
    fs::permissions(shared_, fs::perms(01777));
    ca_copy_ = temp_folder_ / "ca.pem";
    fs::copy_file(server_->ca_file(), ca_copy_);
    fs::permissions(ca_copy_, fs::perms(0644));
    env_.download.extra_ca_file = ca_copy_.string();
    ::setenv("TMPDIR", shared_.c_str(), 1);

    planted_path_ = shared_ / "korvel-desktop-update.exe";
    std::ofstream(planted_path_) << kPlanted;
    if (::chown(planted_path_.c_str(), kOtherUser, kOtherUser) != 0) {
      GTEST_SKIP() << "no other user to own the planted file: " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(planted_path_.c_str(), 0777), 0);
    // Held open so the planted file can be checked after its name has gone.
    planted_.reset(::open(planted_path_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(planted_.get(), 0);
    ASSERT_EQ(::fstat(planted_.get(), &planted_before_), 0);
  }

  void expect_planted_file_intact() {
    struct stat now {};
    ASSERT_EQ(::fstat(planted_.get(), &now), 0);
    EXPECT_EQ(now.st_uid, kOtherUser);
    EXPECT_EQ(now.st_mode & 07777, 0777u);
    EXPECT_EQ(now.st_mtim.tv_sec, planted_before_.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, planted_before_.st_mtim.tv_nsec);
    std::string bytes(256, '\0');
    const ssize_t read = ::pread(planted_.get(), bytes.data(), bytes.size(), 0);
    ASSERT_GE(read, 0);
    bytes.resize(static_cast<std::size_t>(read));
    EXPECT_EQ(bytes, kPlanted) << "never written through";
    EXPECT_FALSE(fs::exists(planted_path_.string() + ".ran")) << "never executed";
  }

  fs::path shared_;
  fs::path ca_copy_;
  fs::path planted_path_;
  Descriptor planted_;
  struct stat planted_before_ {};
};

// Root may remove any name in a sticky folder. Replacing the foreign file with a fresh one of its
// own is the sound choice there: refusing would let any local user block root's updates, and the
// planted file itself is never opened for writing nor run.
TEST_F(UpdateFaultForeignFileTest, RootReplacesItWithAFreshFileOfItsOwn) {
  struct stat started {};
  std::string started_bytes;
  env_.start_process = [&](const std::string& program, const std::vector<std::string>&) {
    ::lstat(program.c_str(), &started);
    started_bytes = contents(program);
    return window_shell::Status(window_shell::make_error("recorded, not run"));
  };
  const UpdateOutcome outcome = run(url("/file?size=5000"), digest_of(5000));

  EXPECT_EQ(outcome.text, "无法启动安装程序：recorded, not run");
  EXPECT_TRUE(S_ISREG(started.st_mode));
  EXPECT_NE(started.st_ino, planted_before_.st_ino) << "a new file, not the planted one";
  EXPECT_EQ(started.st_uid, ::geteuid());
  EXPECT_EQ(started.st_mode & 0111, 0u) << "created without execute permission";
  EXPECT_EQ(started_bytes, package_body(5000));
  expect_planted_file_intact();
  EXPECT_THAT(steps(), ElementsAre("installing")) << "no exit asked";
}

// Any other caller cannot remove it, and must not write into it: the call fails before the body.
TEST_F(UpdateFaultForeignFileTest, AnotherUserIsRefusedAndTheFileIsLeftAlone) {
  constexpr int kCannotSwitchUser = 3;
  int result_pipe[2];
  ASSERT_EQ(::pipe2(result_pipe, O_CLOEXEC), 0);
  Descriptor read_end(result_pipe[0]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has only this thread; it makes one call as another user and reports it as JSON.
    ::close(result_pipe[0]);
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(kCallingUser, kCallingUser, kCallingUser) != 0 ||
        ::setresuid(kCallingUser, kCallingUser, kCallingUser) != 0) {
      ::_exit(kCannotSwitchUser);
    }
    const UpdateOutcome outcome = run(url("/file?size=200000"), digest_of(200000));
    const std::string report = nlohmann::json{
        {"text", outcome.text},
        {"events", events().size()},
        {"steps", steps()}}.dump();
    (void)!::write(result_pipe[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(result_pipe[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
    report.append(buffer, n);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotSwitchUser) {
    GTEST_SKIP() << "cannot switch to uid " << kCallingUser << " here";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  const nlohmann::json seen = nlohmann::json::parse(report, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << report;
  EXPECT_EQ(seen.at("text"), "无法写入更新包：Operation not permitted");
  EXPECT_EQ(seen.at("events"), 0u);
  EXPECT_TRUE(seen.at("steps").empty());
  struct stat now {};
  ASSERT_EQ(::lstat(planted_path_.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, planted_before_.st_ino) << "still at its name";
  expect_planted_file_intact();
}

}  // namespace
}  // namespace korvel::shell::testing
