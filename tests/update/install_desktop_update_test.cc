/*
 * Drives install_desktop_update end to end through the UpdateTest fixture, whose helpers expose
 * the server's request log, the progress payloads, the recorded installing, start and exit steps,
 * and the package file. The tests check address and digest validation before any connection, one
 * progress event per chunk ending in an installing event, digest comparison with deletion on
 * mismatch, redirect limits, partial packages after cuts or timeouts, replacement of a planted
 * link, file permissions, refusal of a concurrent call, stop handling and proxy selection from
 * environment variables.
 */
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/sha256.h"
#include "shell/update/install_desktop_update.h"
#include "update_server_fixture.h"

namespace korvel::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Texts compared verbatim with outcome.text: an invalid address, an invalid digest argument, and a
// digest that does not match the downloaded package.
constexpr char kBadAddress[] = "更新地址不合法";
constexpr char kBadDigest[] = "安装包校验值不合法";
constexpr char kDigestMismatch[] = "安装包校验失败，请重试";

// Digest of the fixture's body of a given size; a different size gives a digest that will not
// match.
std::string digest_of(std::size_t size) { return net::sha256_hex(package_body(size)); }

std::string upper(std::string text) {
  // Casting through unsigned char keeps toupper defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string size_query(std::size_t size) { return "?size=" + std::to_string(size); }

TEST_F(UpdateTest, DownloadsReportsEveryChunkStartsTheInstallerAndExits) {
  constexpr std::size_t kSize = 300000;
  const UpdateOutcome outcome = run(url("/file" + size_query(kSize)), digest_of(kSize));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "ok");
  EXPECT_EQ(read_package(), package_body(kSize));

  const std::vector<nlohmann::json> sent = events();
  ASSERT_GE(sent.size(), 2u);
  std::uint64_t previous = 0;
  // Every event but the last is per-chunk progress carrying only total and downloaded, and
  // downloaded must strictly rise from one event to the next.
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_EQ(sent[i].size(), 2u) << sent[i];
    EXPECT_EQ(sent[i].at("total"), kSize);
    EXPECT_GT(sent[i].at("downloaded").get<std::uint64_t>(), previous) << "one event per chunk";
    previous = sent[i].at("downloaded").get<std::uint64_t>();
  }
  // The last chunk event already reaches all 300000 bytes, before the final installing event is
  // sent.
  EXPECT_EQ(previous, kSize);
  EXPECT_EQ(sent.back().dump(), R"({"downloaded":300000,"status":"installing","total":300000})");
  // The installer is started on the package with /S, and only after that is exit 0 requested.
  EXPECT_THAT(steps(), ElementsAre("installing", "start " + package_path() + " /S", "exit 0"));
}

struct AddressCase {
  const char* name;
  std::string url;
  bool accepted;
};

class UpdateAddressTest : public UpdateTest {
 protected:
  // Built per call because each target needs the port the shared server listens on.
  std::vector<AddressCase> cases() const {
    const std::string port = std::to_string(server_->https_port());
    const std::string target = ":" + port + "/file?size=10";
    return {
        {"upper-case scheme and host", "HTTPS://DL.LOCALHOST" + target, true},
        {"the domain itself", "https://localhost" + target, true},
        {"two labels under it", "https://a.b.localhost" + target, true},
        {"query, fragment and user info", "https://u:p@localhost" + target + "&x=1#top", true},
        {"suffix without the dot", "https://evillocalhost" + target, false},
        {"trailing dot", "https://localhost." + target, false},
        {"plain http", "http://localhost" + target, false},
        {"IPv4 address", "https://127.0.0.1" + target, false},
        {"IPv6 address", "https://[::1]" + target, false},
        {"other domain", "https://localhost.example" + target, false},
        {"no URL at all", "localhost/file", false},
        // A backslash ends the host for a special scheme: the host checked is "evil.example".
        {"backslash before user info", "https://evil.example\\@localhost" + target, false},
    };
  }
};

TEST_F(UpdateAddressTest, AcceptsOnlyHttpsHostsOnTheUpdateDomain) {
  for (const AddressCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // Refused addresses must leave the request log unchanged, showing validation runs before
    // connecting; accepted ones add exactly one request.
    const std::size_t requests_before = requests().size();
    const UpdateOutcome outcome = run(c.url, digest_of(10));
    if (c.accepted) {
      EXPECT_TRUE(outcome.ok) << outcome.text;
      EXPECT_EQ(requests().size(), requests_before + 1);
    } else {
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.text, kBadAddress);
      EXPECT_EQ(requests().size(), requests_before) << "refused before any connection";
    }
  }
}

TEST_F(UpdateTest, ContactsTheHostThatWasCheckedNotTheOneInTheRawText) {
  // Parsed, this is host localhost with the path "/@evil.example/file"; a client reading the raw
  // text could take "localhost:port\" for user info and contact evil.example instead.
  const std::string raw =
      "https://localhost:" + std::to_string(server_->https_port()) + "\\@evil.example/file";
  const UpdateOutcome outcome = run(raw, digest_of(0));
  EXPECT_THAT(outcome.text, StartsWith("下载失败："));
  EXPECT_THAT(outcome.text, HasSubstr("404"));
  // The server logged the parsed path, so the request went to localhost and the 404 comes from
  // that path not existing.
  EXPECT_EQ(requests().back(), "/@evil.example/file");
}

TEST_F(UpdateTest, SendsUserInfoAsBasicAuthorizationAndAcceptsAnything) {
  // The server echoes the request headers as the body, so the digest is known in advance and
  // read_package shows exactly which headers were sent.
  const std::string expected = "accept: */*\nauthorization: Basic dXNlcjpwYXNz\n";
  const UpdateOutcome outcome =
      run(url("/echo-headers", "user:pass@localhost"), net::sha256_hex(expected));
  EXPECT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(read_package(), expected);
}

TEST_F(UpdateTest, RefusesADigestOfTheWrongLengthBeforeAnyConnection) {
  // Lengths 0, 63 and 65 all fail before any request; only a length of 64 passes this check.
  for (const std::size_t length : {0u, 63u, 65u}) {
    SCOPED_TRACE(length);
    const std::size_t requests_before = requests().size();
    const UpdateOutcome outcome = run(url("/file?size=10"), std::string(length, 'a'));
    EXPECT_EQ(outcome.text, kBadDigest);
    EXPECT_EQ(requests().size(), requests_before);
  }
  // 64 bytes of UTF-8 pass the length test whatever they are; only the download can tell.
  const std::string not_hex = std::string(34, 'a') + "数字云数字云数字云数";
  // 34 one-byte letters plus ten three-byte characters make 64 bytes.
  ASSERT_EQ(not_hex.size(), 64u);
  // A non-hex digest gets past validation and fails only at the comparison after the download.
  EXPECT_EQ(run(url("/file?size=10"), not_hex).text, kDigestMismatch);
}

TEST_F(UpdateTest, ReadsBothArgumentsBeforeJudgingEither) {
  struct Case {
    nlohmann::json args;
    std::string text;
  };
  // A missing sha256 is reported even though the url is also unusable, and a non-string url is a
  // type error; only with both present as strings does the address check run.
  const std::vector<Case> cases = {
      {{{"url", "ftp://nowhere"}},
       "invalid args `sha256` for command `install_desktop_update`: command "
       "install_desktop_update missing required key sha256"},
      {{{"url", 5}, {"sha256", "x"}},
       "invalid args `url` for command `install_desktop_update`: invalid type: integer `5`, "
       "expected a string"},
      {{{"url", "ftp://nowhere"}, {"sha256", "x"}}, kBadAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const UpdateOutcome outcome = install_desktop_update(c.args, env_);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.text);
  }
}

TEST_F(UpdateTest, ErrorStatusFailsNamingItAndLeavesTheOldPackageAlone) {
  // The old package survives each error status, so it is left alone until a success status
  // arrives.
  for (const int status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    write_package("previous package");
    const UpdateOutcome outcome =
        run(url("/status/" + std::to_string(status) + "?size=50"), digest_of(50));
    EXPECT_THAT(outcome.text, StartsWith("下载失败："));
    EXPECT_THAT(outcome.text, HasSubstr(std::to_string(status)));
    EXPECT_EQ(read_package(), "previous package");
  }
  // None of the three failed statuses emitted a progress event.
  EXPECT_TRUE(events().empty());
}

TEST_F(UpdateTest, EmptyBodiesAreWrittenHashedAndCompared) {
  // A 204, an empty 200 body and a 299 all count as success: each empties the old package, hashes
  // zero bytes and matches.
  for (const std::string target : {"/status/204", "/file?size=0", "/status/299"}) {
    SCOPED_TRACE(target);
    write_package("previous package");
    const std::size_t events_before = events().size();
    // upper() also shows that the digest comparison ignores case.
    const UpdateOutcome outcome = run(url(target), upper(digest_of(0)));
    EXPECT_TRUE(outcome.ok) << outcome.text;
    EXPECT_TRUE(package_exists());
    EXPECT_EQ(read_package(), "");
    const std::vector<nlohmann::json> sent = events();
    // Exactly one new event, the installing one, because an empty body triggers no chunk event.
    ASSERT_EQ(sent.size(), events_before + 1) << "no event in the body loop";
    EXPECT_EQ(sent.back().dump(), R"({"downloaded":0,"status":"installing","total":0})");
  }
}

TEST_F(UpdateTest, UndeclaredLengthReportsTotalZeroThenTheBytesReceived) {
  constexpr std::size_t kSize = 5000;
  const UpdateOutcome outcome = run(url("/chunked" + size_query(kSize)), digest_of(kSize));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const std::vector<nlohmann::json> sent = events();
  ASSERT_GE(sent.size(), 2u);
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    // Without a declared length every chunk event reports total 0; only the final event carries
    // the received byte count as the total.
    EXPECT_EQ(sent[i].at("total"), 0u);
  }
  EXPECT_EQ(sent.back().dump(), R"({"downloaded":5000,"status":"installing","total":5000})");
  EXPECT_EQ(read_package(), package_body(kSize));
}

TEST_F(UpdateTest, UpperCaseDigestMatches) {
  EXPECT_TRUE(run(url("/file?size=1000"), upper(digest_of(1000))).ok);
}

TEST_F(UpdateTest, WrongDigestDeletesThePackageAfterTheWholeDownload) {
  // The digest of 999 bytes cannot match 1000 bytes, so all 1000 bytes download before the
  // mismatch is found.
  const std::string other_digest = digest_of(999);
  const UpdateOutcome outcome = run(url("/file?size=1000"), other_digest);
  EXPECT_EQ(outcome.text, kDigestMismatch);
  EXPECT_FALSE(package_exists());
  ASSERT_FALSE(events().empty());
  // The last event is the 1000-byte chunk event without a status: the installing event is never
  // sent and nothing is started.
  EXPECT_EQ(events().back().at("downloaded"), 1000u);
  EXPECT_FALSE(events().back().contains("status"));
  EXPECT_TRUE(steps().empty());
}

TEST_F(UpdateTest, FollowsTenRedirectsButNotEleven) {
  // Ten hops are followed; an eleventh makes the request fail.
  EXPECT_TRUE(run(url("/redirect/10?size=100"), digest_of(100)).ok);
  const UpdateOutcome outcome = run(url("/redirect/11?size=100"), digest_of(100));
  EXPECT_THAT(outcome.text, StartsWith("下载失败："));
}

TEST_F(UpdateTest, RedirectsMayGoToHttpButNoOtherScheme) {
  const std::string plain =
      "http://localhost:" + std::to_string(server_->http_port()) + "/file?size=100";
  // A redirect from HTTPS to plain HTTP on the local server is followed, and its body still passes
  // the digest.
  EXPECT_TRUE(run(url("/redirect-to?location=" + plain), digest_of(100)).ok);
  write_package("previous package");
  const UpdateOutcome outcome =
      run(url("/redirect-to?location=ftp://localhost/file"), digest_of(100));
  EXPECT_THAT(outcome.text, StartsWith("下载失败："));
  // The refused ftp redirect fails before any body, so the earlier package stays in place.
  EXPECT_EQ(read_package(), "previous package");
}

TEST_F(UpdateTest, CutConnectionKeepsThePartialPackageUntilTheNextCall) {
  // The server closes after 30000 of 100000 bytes; the partial file stays and no installer starts,
  // then the next successful call rewrites it from scratch.
  const UpdateOutcome cut = run(url("/cut?size=100000&send=30000"), digest_of(100000));
  EXPECT_THAT(cut.text, StartsWith("下载中断："));
  EXPECT_EQ(read_package(), package_body(30000));
  EXPECT_TRUE(steps().empty());

  EXPECT_TRUE(run(url("/file?size=10"), digest_of(10)).ok);
  EXPECT_EQ(read_package(), package_body(10));
}

TEST_F(UpdateTest, CutBeforeTheFirstBodyByteStillCreatesThePackage) {
  write_package("previous package");
  // With send=0 the cut comes after the head, and the old package is already replaced by an empty
  // file.
  const UpdateOutcome cut = run(url("/cut?size=100&send=0"), digest_of(100));
  EXPECT_THAT(cut.text, StartsWith("下载中断："));
  EXPECT_TRUE(package_exists());
  EXPECT_EQ(read_package(), "");
}

TEST_F(UpdateTest, OverallTimeOutBeforeTheHeadFailsTheRequestAndAfterItTheBody) {
  // With a 700 ms overall limit, a head delayed 3000 ms fails the request and leaves the old
  // package, while a body that stalls after half its bytes is interrupted with 10000 of 20000
  // bytes kept.
  env_.download.overall_timeout = std::chrono::milliseconds(700);
  write_package("previous package");
  const UpdateOutcome head = run(url("/slow-head?ms=3000&size=10"), digest_of(10));
  EXPECT_THAT(head.text, StartsWith("下载失败："));
  EXPECT_EQ(read_package(), "previous package");

  const UpdateOutcome body = run(url("/slow-body?ms=3000&size=20000"), digest_of(20000));
  EXPECT_THAT(body.text, StartsWith("下载中断："));
  EXPECT_EQ(read_package(), package_body(10000));
}

TEST_F(UpdateTest, ReplacesAPlantedLinkInsteadOfWritingThroughIt) {
  const std::filesystem::path victim = temp_folder_ / "victim";
  std::ofstream(victim) << "not yours";
  // The package path starts out as a symlink to another file in the temporary folder.
  std::filesystem::create_symlink(victim, package_path());

  EXPECT_TRUE(run(url("/file?size=100"), digest_of(100)).ok);
  EXPECT_TRUE(package_exists()) << "a regular file, no longer the link";
  EXPECT_EQ(read_package(), package_body(100));
  std::ifstream kept(victim);
  // The link's target keeps its text, so the download replaced the link rather than writing
  // through it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not yours");
}

TEST_F(UpdateTest, PackageHasReadWriteBitsMaskedByTheUmask) {
  // umask 027 turns read-write 0666 into 0640; the old mask is restored before asserting, so a
  // failure cannot leave it set for later tests.
  const mode_t previous = ::umask(027);
  const bool ok = run(url("/file?size=10"), digest_of(10)).ok;
  ::umask(previous);
  ASSERT_TRUE(ok);
  struct stat info {};
  ASSERT_EQ(::stat(package_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(UpdateTest, AFileWithoutExecutePermissionCannotBeStartedAndTheShellStays) {
  // The real process starter is used here, and the package is written without execute bits, so
  // starting it fails with the Permission denied text.
  env_.start_process = start_detached_process;
  const UpdateOutcome outcome = run(url("/file?size=10"), digest_of(10));
  EXPECT_EQ(outcome.text, "无法启动安装程序：Permission denied");
  // Only the installing step is recorded: nothing started, no exit requested, and the downloaded
  // package stays.
  EXPECT_THAT(steps(), ElementsAre("installing")) << "no exit requested";
  EXPECT_EQ(read_package(), package_body(10));
}

TEST_F(UpdateTest, ASecondCallWhileOneRunsIsRefusedAndTheFirstGoesOn) {
  // first_chunk tells the test the first call is inside its first progress event; release holds
  // that call there until the second call has returned, so the two calls certainly overlap.
  std::promise<void> first_chunk;
  std::promise<void> second_done;
  std::shared_future<void> release = second_done.get_future().share();
  bool signalled = false;
  auto record = env_.emit_progress;
  env_.emit_progress = [&](const nlohmann::json& payload) {
    record(payload);
    if (!signalled) {
      signalled = true;
      first_chunk.set_value();
      release.wait();
    }
  };
  std::future<UpdateOutcome> first = std::async(
      std::launch::async, [&] { return run(url("/file?size=100000"), digest_of(100000)); });
  first_chunk.get_future().wait();

  UpdateEnvironment quiet = env_;
  // The second call gets no progress callback, so it cannot reach the promises, which may each be
  // set only once.
  quiet.emit_progress = nullptr;
  const UpdateOutcome second =
      install_desktop_update({{"url", url("/file?size=10")}, {"sha256", digest_of(10)}}, quiet);
  second_done.set_value();

  EXPECT_EQ(second.text, kUpdateAlreadyRunningText);
  const UpdateOutcome outcome = first.get();
  EXPECT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(read_package(), package_body(100000));
  // Once the first call has returned, a new call is accepted again.
  EXPECT_TRUE(run(url("/file?size=10"), digest_of(10)).ok) << "free again once it ended";
}

// The user quit while the update ran: whether the package was complete or still arriving, no
// installer starts and no second exit is asked for; what arrived stays in the package file.
TEST_F(UpdateTest, AStopDuringTheUpdateStartsNoInstallerAndKeepsWhatArrived) {
  struct Case {
    const char* when;
    std::string target;
    std::function<bool(const nlohmann::json& event)> stop_at;
    std::size_t size;
    std::size_t kept;
    std::vector<std::string> steps;
  };
  // Stopping at the installing event leaves a complete, checked package and only the installing
  // step; stopping when 100000 of 200000 bytes have arrived leaves those bytes and no step.
  const Case cases[] = {
      {"once the package is complete and checked",
       "/file?size=5000",
       [](const nlohmann::json& event) { return event.contains("status"); },
       5000,
       5000,
       {"installing"}},
      {"while the body stalls half way",
       "/slow-body?ms=120000&size=200000",
       [](const nlohmann::json& event) { return event.at("downloaded") == 100000; },
       200000,
       100000,
       {}},
  };
  // Captured before the loop so each case's wrapper records through the fixture's own callback,
  // not through the previous case's wrapper.
  const auto record = env_.emit_progress;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    std::stop_source stop;
    env_.stop = stop.get_token();
    env_.emit_progress = [&](const nlohmann::json& event) {
      record(event);
      if (c.stop_at(event)) stop.request_stop();
    };
    // Only the steps this case adds are compared, since earlier ones stay in the fixture's log.
    const std::size_t steps_before = steps().size();
    const UpdateOutcome outcome = run(url(c.target), digest_of(c.size));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, kUpdateAbandonedText);
    const auto all = steps();
    EXPECT_EQ(std::vector<std::string>(all.begin() + steps_before, all.end()), c.steps);
    EXPECT_EQ(read_package(), package_body(c.kept));
  }
}

TEST_F(UpdateTest, TakesItsProxyFromTheEnvironment) {
  // The proxy is the server's plain HTTP port; a proxied run shows a CONNECT to the HTTPS port as
  // the first new request.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(server_->http_port());
  const std::string tunnel = "CONNECT localhost:" + std::to_string(server_->https_port());
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    bool tunnelled;
  };
  const std::vector<Case> cases = {
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy}}, true},
      {"https_proxy", {{"https_proxy", proxy}}, true},
      {"ALL_PROXY", {{"ALL_PROXY", proxy}}, true},
      {"NO_PROXY wins", {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "localhost"}}, false},
      {"no_proxy wins", {{"all_proxy", proxy}, {"no_proxy", "localhost"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : c.variables) ::setenv(name, value.c_str(), 1);
    const std::size_t requests_before = requests().size();
    const UpdateOutcome outcome = run(url("/file?size=100"), digest_of(100));
    // Variables are removed right after the run and before any check, so a failed expectation
    // cannot leave a proxy set for later cases.
    for (const auto& [name, value] : c.variables) ::unsetenv(name);

    EXPECT_TRUE(outcome.ok) << outcome.text;
    const std::vector<std::string> seen = requests();
    ASSERT_GT(seen.size(), requests_before);
    // The first new logged request tells the routes apart: a CONNECT when the proxy was used, the
    // file path when NO_PROXY or no_proxy excluded localhost.
    const bool tunnelled = seen[requests_before] == tunnel;
    EXPECT_EQ(tunnelled, c.tunnelled) << seen[requests_before];
  }
}

}  // namespace
}  // namespace korvel::shell::testing
