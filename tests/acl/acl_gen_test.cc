// The generator stands between the data files and what pages may call: a fault in the data must
// stop the build with a reason, never produce a quietly different table.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::acl_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Status is what pclose returns for the run, and output is the generator's standard output and
// error merged, in the order read.
struct GenRun {
  int status;
  std::string output;
};

// Gives each test its own scratch folder, built before the test and removed with everything in it
// afterwards.
class AclGen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run's random seed and the test's name together keep different tests, and separate runs
    // of the suite, from writing into the same folder.
    dir_ = fs::temp_directory_path() /
           ("korvel_acl_gen_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates or overwrites the file in the scratch folder; the stream closes at the end of the
  // statement, so the text is on disk before the generator runs.
  fs::path write(const std::string& name, const std::string& text) {
    fs::path path = dir_ / name;
    std::ofstream(path) << text;
    return path;
  }

  // The generator binary comes from KORVEL_ACL_GEN; permission files are written as p0.json,
  // p1.json and so on and passed in the given order after the capability and output options.
  GenRun run(const std::string& capability, const std::vector<std::string>& permission_files) {
    std::string command = std::string(KORVEL_ACL_GEN) + " --capability " +
                          write("capability.json", capability).string() + " --output " +
                          (dir_ / "out.cc").string();
    for (std::size_t i = 0; i < permission_files.size(); ++i) {
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
      std::string name(1, 'p');
      name += std::to_string(i);
      name += ".json";
      command += ' ';
      command += write(name, permission_files[i]).string();
    }
    // Merges standard error into the pipe so the generator's diagnostics reach output, where the
    // tests look for their reasons.
    command += " 2>&1";
    GenRun result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    // If the pipe cannot be opened, the run reports status -1 with empty output.
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    // A zero wait status means only that the generator exited normally with code 0; any other exit
    // gives a nonzero value.
    result.status = pclose(pipe);
    return result;
  }

  // Reads the generated file whole; a file that was never written yields an empty string.
  std::string output() {
    std::ifstream in(dir_ / "out.cc");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

// The application manifest, whose commands take no prefix: allow-own yields the key "own" as it
// stands.
const std::string kApp =
    R"({"manifest": "__app-acl__", "permissions": [{"identifier": "allow-own", "allow": ["own"]}]})";
// A window manifest with a family, so its commands get the "plugin:window|" prefix, and a default
// set holding only allow-title.
const std::string kWindow =
    R"({"manifest": "core:window", "family": "window", "commands": ["close", "title"],
        "default": ["allow-title"]})";

// Wraps a JSON list of permission names into a capability for window main with local content and
// no remote origins.
std::string capability(const std::string& permissions) {
  return R"({"identifier": "c", "windows": ["main"], "local": true, "remote": [],
             "permissions": )" +
         permissions + "}";
}

// allow-own gives "own", the window default set gives "title", and the explicit allow-close gives
// "close"; the keys must come out in this byte order.
TEST_F(AclGen, ResolvesSetsAndSinglePermissionsIntoSortedKeys) {
  GenRun r = run(capability(R"(["allow-own", "core:window:default", "core:window:allow-close"])"),
                 {kApp, kWindow});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_THAT(output(), HasSubstr(R"({"own", "plugin:window|close", "plugin:window|title"})"));
}

TEST_F(AclGen, RejectsFaultyData) {
  struct Case {
    const char* what;
    std::string capability;
    std::vector<std::string> files;
    const char* message;
  };
  // Each case carries exactly one fault and the fragment of the reason it must produce; a run must
  // both fail and name that reason.
  const std::vector<Case> cases = {
      {"misspelt field",
       capability(R"(["allow-own"])"),
       {kApp, R"({"manifest": "core:window", "family": "window", "comands": ["close"]})"},
       "unknown field \"comands\""},
      {"capability names nothing",
       capability(R"(["core:window:allow-hide"])"),
       {kApp, kWindow},
       "no permission \"core:window:allow-hide\""},
      {"capability names a deny",
       capability(R"(["core:window:deny-close"])"),
       {kApp, kWindow},
       "deny permission"},
      {"unknown manifest", capability(R"(["core:tray:default"])"), {kApp, kWindow}, "no manifest"},
      {"dangling set member",
       capability(R"(["allow-own"])"),
       {kApp, R"({"manifest": "core", "default": ["core:path:default"]})"},
       "names the unknown \"core:path:default\""},
      {"manifest twice",
       capability(R"(["allow-own"])"),
       {kApp, kWindow, kWindow},
       "defined by another file"},
      {"commands without family",
       capability(R"(["allow-own"])"),
       {kApp, R"({"manifest": "core:x", "commands": ["close"]})"},
       "needs a \"family\""},
      {"bad command name",
       capability(R"(["allow-own"])"),
       {kApp, R"({"manifest": "core:x", "family": "x", "commands": ["Close"]})"},
       "is not a command name"},
      {"set that contains itself",
       capability(R"(["core:default"])"),
       {kApp, R"({"manifest": "core", "default": ["core:default"]})"},
       "contains itself"},
      {"not JSON", capability(R"(["allow-own"])"), {kApp, "{"}, "not valid JSON"},
      {"no window",
       R"({"identifier": "c", "local": true, "permissions": ["allow-own"]})",
       {kApp},
       "names no window"},
  };
  // The trace names the failing case, since every case runs in this one test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GenRun r = run(c.capability, c.files);
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.output, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace korvel::acl_test
