/*
 * Checks `answer_content_request` against the real embedded asset table and against small
 * in-memory fixtures. It covers which stored file answers a path and with what type and headers,
 * the 500 answer when not even the index page can answer, and fallback past damaged entries. It
 * also checks that pages are repaired as UTF-8 while other bodies keep their bytes.
 * `is_small_content_request` is checked by the stored size of the file that would answer, and
 * `origin_of_start_address` by its derived origins.
 */
#include "window_shell/content/content_scheme.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asset_table_fixture.h"
#include "manifest/embedded_asset_table.h"

namespace korvel::window_shell::content {
namespace {

using korvel::testing::Damage;
using korvel::testing::InMemoryAssetTable;
using korvel::testing::read_source_file;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// This origin is passed with each request and must come back as the `Access-Control-Allow-Origin`
// value.
constexpr std::string_view kOrigin = "https://portal.korvel.example";

// `served_file` is read from the source tree, so the expected body is the exact file bytes rather
// than a copy kept in the test.
struct RequestCase {
  std::string_view request_path;
  std::string_view served_file;  // under web/public
  std::string_view content_type;
};

class RealTableTest : public ::testing::TestWithParam<RequestCase> {};

// Every answer carries exactly two headers, the allowed origin and the content type.
TEST_P(RealTableTest, ServesTheExpectedFileAndType) {
  const RequestCase& c = GetParam();
  const ContentResponse response =
      answer_content_request(manifest::embedded_asset_table(), c.request_path, kOrigin);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, c.content_type);
  EXPECT_EQ(response.body, read_source_file("web/public" + std::string(c.served_file)));
  EXPECT_THAT(response.headers,
              UnorderedElementsAre(Pair("Access-Control-Allow-Origin", std::string(kOrigin)),
                                   Pair("Content-Type", std::string(c.content_type))));
}

// Empty, "/", trailing-slash, route-like and missing-file paths all end at the index page, which
// is typed text/html. Escaped characters are decoded before the lookup, so "%2F", "%62" and "%2e"
// reach the same files as their plain forms.
INSTANTIATE_TEST_SUITE_P(
    Requests, RealTableTest,
    ::testing::Values(
        RequestCase{"/", "/index.html", "text/html"},
        RequestCase{"", "/index.html", "text/html"},  // the bare scheme address
        RequestCase{"/index.html", "/index.html", "text/html"},
        RequestCase{"/index.html/", "/index.html", "text/html"},
        RequestCase{"/m/home", "/index.html", "text/html"},  // a client route
        RequestCase{"/index", "/index.html", "text/html"},   // through the ".html" candidate
        RequestCase{"/assets/", "/index.html", "text/html"},
        // An absent script gets the page, typed by its signature rather than by ".js".
        RequestCase{"/assets/index-00000000.js", "/index.html", "text/html"},
        RequestCase{"/assets/index-Bq3xT7kL.js", "/assets/index-Bq3xT7kL.js", "text/javascript"},
        RequestCase{"/assets/index-Cw9pR2mD.css", "/assets/index-Cw9pR2mD.css", "text/css"},
        RequestCase{"/sw.js", "/sw.js", "text/javascript"},
        RequestCase{"/manifest.json", "/manifest.json", "application/json"},
        RequestCase{"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
        RequestCase{"/favicon-16.png", "/favicon-16.png", "image/png"},
        RequestCase{"/brand/korvel.png", "/brand/korvel.png", "image/png"},
        RequestCase{"/brand/korvel-app.png", "/brand/korvel.png", "image/png"},
        RequestCase{"/brand%2Fkorvel.png", "/brand/korvel.png", "image/png"},
        RequestCase{"/brand/wechat.svg", "/brand/wechat.svg", "image/svg+xml"},
        RequestCase{"/%62rand/wechat%2esvg", "/brand/wechat.svg", "image/svg+xml"}));

// Fixture requests pass the origin "null", which is then expected back in the header.
ContentResponse answer(const InMemoryAssetTable& fixture, std::string_view path) {
  return answer_content_request(fixture.table(), path, "null");
}

// This fixture has no index page. The 500 body names the path that was looked for, without its
// leading slash and with a trailing slash dropped, so "/" reports index.html and "/deep/er/"
// reports "deep/er". An invalid byte left after percent decoding appears as U+FFFD.
TEST(ContentSchemeTest, WithoutIndexPageAnswers500WithThePath) {
  const InMemoryAssetTable fixture({korvel::testing::FixtureFile{"/a.txt", "hello"}});
  struct Case {
    std::string_view request_path;
    std::string_view body;
  };
  for (const Case& c :
       {Case{"/nope", "asset not found: nope"}, Case{"/", "asset not found: index.html"},
        Case{"/deep/er/", "asset not found: deep/er"},
        Case{"/%FF", "asset not found: \xEF\xBF\xBD"}}) {
    const ContentResponse response = answer(fixture, c.request_path);
    EXPECT_EQ(response.status, 500) << c.request_path;
    EXPECT_EQ(response.body, c.body);
    EXPECT_THAT(response.headers,
                UnorderedElementsAre(Pair("Access-Control-Allow-Origin", "null"),
                                     Pair("Content-Type", response.content_type)));
  }
  EXPECT_EQ(answer(fixture, "/a.txt").status, 200);
}

// Each byte comes from three shift-and-xor steps on the running state, giving 4096 bytes that
// Brotli cannot shrink, which keeps the stored size of /big.js above the 1024-byte limit.
TEST(ContentSchemeTest, SmallnessIsJudgedOnTheFileThatWouldAnswer) {
  std::string noise(4096, '\0');  // bytes Brotli cannot shrink
  std::uint32_t state = 2463534242u;
  for (char& byte : noise) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  const InMemoryAssetTable fixture({
      {"/small.js", "let a = 1;"},
      {"/big.js", noise},
      {"/big/index.html", "<p>big</p>"},
      {"/index.html", "<p>index</p>"},
  });
  ASSERT_GT(*fixture.table().stored_size("/big.js"), 1024u);
  struct Case {
    std::string_view request_path;
    bool small;
  };
  // "/big%2Ejs" decodes to the big script and is not small. "/big" is answered by /big/index.html,
  // and "/m/home" and "/" by /index.html, all of which are small.
  for (const Case& c : {Case{"/small.js", true}, Case{"/big.js", false}, Case{"/big%2Ejs", false},
                        Case{"/big", true}, Case{"/m/home", true}, Case{"/", true}}) {
    EXPECT_EQ(is_small_content_request(fixture.table(), c.request_path, 1024), c.small)
        << c.request_path;
  }
  // A source that cannot tell sizes has every answer made on a worker.
  struct Opaque final : AssetSource {
    std::optional<std::string> get(std::string_view) const override { return "x"; }
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
  };
  EXPECT_FALSE(is_small_content_request(Opaque(), "/small.js", 1024));
}

// The truncated body of /page cannot be decompressed, so the next candidate, /page.html, answers.
// When the damaged entry is the index page itself, no candidate is left and the answer is 500.
TEST(ContentSchemeTest, DamagedEntriesFallThroughToTheNextCandidate) {
  const InMemoryAssetTable fixture({
      {"/page", std::string(5000, 'p'), Damage::Truncated},
      {"/page.html", "<p>page</p>"},
      {"/index.html", "<p>index</p>"},
  });
  EXPECT_EQ(answer(fixture, "/page").body, "<p>page</p>");

  const InMemoryAssetTable broken_index(
      {korvel::testing::FixtureFile{"/index.html", std::string(5000, 'i'), Damage::Truncated}});
  EXPECT_EQ(answer(broken_index, "/").status, 500);
}

// In the page, the lone invalid byte and the cut-off multibyte sequence each become one U+FFFD.
// The .bin body is returned byte for byte and typed by its extension.
TEST(ContentSchemeTest, PagesAreRepairedAsTextOtherFilesKeepTheirBytes) {
  const InMemoryAssetTable fixture({
      {"/index.html", "<!DOCTYPE html><p>\xFF\xE4\xB8</p>"},
      {"/blob.bin", "\xFF\xE4\xB8"},
  });
  EXPECT_EQ(answer(fixture, "/").body, "<!DOCTYPE html><p>\xEF\xBF\xBD\xEF\xBF\xBD</p>");
  EXPECT_EQ(answer(fixture, "/blob.bin").body, "\xFF\xE4\xB8");
  EXPECT_EQ(answer(fixture, "/blob.bin").content_type, "application/octet-stream");
}

// "/notes.txt" is answered by a stored index.html yet typed text/plain from the request. The HTML
// body of /picture.svg does not override the .svg type, while the sniffed HTML body of
// /looks-like.txt does override .txt.
TEST(ContentSchemeTest, TypeFollowsTheRequestPathNotTheServedKey) {
  const InMemoryAssetTable fixture({
      {"/notes.txt/index.html", "plain words"},
      {"/picture.svg", "<html><body>not really</body></html>"},
      {"/looks-like.txt", "<html><body>a page</body></html>"},
      {"/\xEF\xBF\xBD.css",
       "\xEF\xBB\xBF"
       "body{}"},
  });
  EXPECT_EQ(answer(fixture, "/notes.txt").content_type, "text/plain");
  EXPECT_EQ(answer(fixture, "/picture.svg").content_type, "image/svg+xml");
  EXPECT_EQ(answer(fixture, "/looks-like.txt").content_type, "text/html");
  // Invalid UTF-8 in the request becomes U+FFFD before the lookup; a byte-order mark sniffs as
  // "text/plain", which never overrides the extension.
  EXPECT_EQ(answer(fixture, "/%FF.css").content_type, "text/css");
}

// The scheme, host and a non-default port such as 8443 are kept, while a default port (80 for
// http), the path, the query and the fragment are dropped. A data: address or unparseable text
// gives "null".
TEST(ContentSchemeTest, OriginOfStartAddress) {
  struct Case {
    std::string_view url;
    std::string_view origin;
  };
  for (const Case& c :
       {Case{"https://portal.korvel.example/", "https://portal.korvel.example"},
        Case{"https://portal.korvel.example:8443/a?b#c", "https://portal.korvel.example:8443"},
        Case{"http://127.0.0.1:80/", "http://127.0.0.1"}, Case{"data:text/html,<p>hi</p>", "null"},
        Case{"not a url", "null"}}) {
    EXPECT_EQ(origin_of_start_address(c.url), c.origin) << c.url;
  }
}

}  // namespace
}  // namespace korvel::window_shell::content
