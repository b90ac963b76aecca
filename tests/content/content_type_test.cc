/*
 * Tests the parts content typing is built from: signature sniffing of a body's first bytes, the
 * extension table, `content_type_for` which combines the two, replacement of invalid UTF-8, and
 * percent decoding of request paths.
 */
#include "window_shell/content/content_type.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "net/percent_decode.h"
#include "net/utf8.h"
#include "window_shell/content/mime_sniff.h"

namespace korvel::window_shell::content {
namespace {

using namespace std::string_view_literals;
using net::percent_decode;
using net::replace_invalid_utf8;

// Leading whitespace is skipped before markup, and markup names match in any letter case. Script,
// style, JSON, SVG, plain text and empty input give no type, which leaves the choice to the
// extension.
TEST(MimeSniffTest, SignatureTable) {
  struct Case {
    std::string_view bytes;
    std::optional<std::string_view> type;
  };
  const Case cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"\0\0\1\0\6\0\x10\x10"sv, "image/vnd.microsoft.icon"},
      {"\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"GIF89a..", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0mp41isom"sv,
       "video/mp4"},
      {"wOF2\0\1\0\0"sv, "font/woff2"},
      {"\x1F\x8B\x08\0"sv, "application/x-gzip"},
      {"PK\3\4"sv, "application/zip"},
      {"%PDF-1.7", "application/pdf"},
      {"<!DOCTYPE html>", "text/html"},
      {" \t\r\n\x0C<!doctype HTML>"sv, "text/html"},
      {"<html lang=\"zh-CN\">", "text/html"},
      {"<HEAD>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- note", "text/html"},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"\xEF\xBB\xBFhello"sv, "text/plain"},
      // A tag name must end at a space or ">", so these are not HTML.
      {"<htmlx>", std::nullopt},
      {"<pre>", std::nullopt},
      {"<!DOCTYPE", std::nullopt},
      // Script, style, JSON, SVG and plain text.
      {"// Stand-in\nconst x = 1;", std::nullopt},
      {"import{a as b}from\"./x.js\";", std::nullopt},
      {"(()=>{})();", std::nullopt},
      {":root { color: red; }", std::nullopt},
      {"@charset \"UTF-8\";", std::nullopt},
      {"{\"name\": \"x\"}", std::nullopt},
      {"[1, 2]", std::nullopt},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", std::nullopt},
      {"hello world", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_mime_type(c.bytes), c.type) << c.bytes;
  }
}

// The extension is the text after the last ".", so "x.tar.json" is JSON, and a path with no "." is
// looked up whole. A name missing from the table, an empty extension, or a case mismatch all give
// text/html.
TEST(ContentTypeTest, ExtensionTable) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  const Case cases[] = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"a.JS", "text/html"},  // case-sensitive
      {"a.png", "text/html"},
      {"m/home", "text/html"},
      {"a.", "text/html"},
      {"css", "text/css"},  // no "." : the whole path
      {"x.tar.json", "application/json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(type_for_extension(c.path), c.type) << c.path;
  }
}

// For .js, .css, .json, .svg and .ico the extension wins over a byte-order mark or a foreign
// signature. ".png" has no table entry, so its type comes only from the sniffed signature. A
// script path whose body is an HTML page is typed text/html.
TEST(ContentTypeTest, ScriptStyleJsonAndSvgKeepTheirTypes) {
  struct Case {
    std::string_view path;
    std::string_view body;
    std::string_view type;
  };
  const Case cases[] = {
      {"app.js", "// x\nexport default 1;", "text/javascript"},
      {"app.js",
       "\xEF\xBB\xBF"
       "console.log(1)",
       "text/javascript"},
      {"app.css",
       "\xEF\xBB\xBF"
       ".a{}",
       "text/css"},
      {"m.json", "{\"a\": 1}", "application/json"},
      {"logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"logo.svg", "\x89PNG\r\n\x1A\n", "image/svg+xml"},
      {"icon.ico", "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
      {"brand.png", "\x89PNG\r\n\x1A\n", "image/png"},
      {"missing.js", "<!DOCTYPE html><html>", "text/html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(c.path, c.body), c.type) << c.path << " " << c.body;
  }
}

// Each maximal invalid subsequence becomes one U+FFFD. Overlong, surrogate and above-range lead
// bytes are invalid on their own, so each byte is replaced separately. A cut-off sequence followed
// by a valid one is replaced once, and the valid character after it is kept, as is a byte-order
// mark.
TEST(Utf8Test, ReplacesEachMaximalInvalidSubsequence) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"岱霖数字云", "岱霖数字云"},
      {"\xEF\xBB\xBFkeep", "\xEF\xBB\xBFkeep"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\x80z", "a\xEF\xBF\xBDz"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"\xE4\xB8", "\xEF\xBF\xBD"},  // truncated at the end
      {"\xE4\xB8z", "\xEF\xBF\xBDz"},
      {"\xE4\xB8\xE4\xB8\xAD", "\xEF\xBF\xBD\xE4\xB8\xAD"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
  }
}

// Only "%" followed by two hex digits of either case is decoded. In "%%41" the first "%" stays and
// the escape after it decodes, and "%00" yields a NUL byte inside the result rather than ending
// it.
TEST(PercentDecodeTest, DecodesOnlyCompleteEscapes) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"/brand%2Fkorvel.png", "/brand/korvel.png"},
      {"%2f%41%e5%B2%B1", "/A\xE5\xB2\xB1"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"a%", "a%"},
      {"%%41", "%A"},
      {"%00", "\0"sv},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace korvel::window_shell::content
