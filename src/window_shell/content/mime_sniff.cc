/*
 * Guesses a media type from a resource's leading bytes. Each kSignatures row pairs a pattern with
 * a per-byte mask, and matches tests one row against at most kResourceHeaderSize leading bytes,
 * optionally skipping whitespace first and requiring a tag-ending byte after. sniff_mime_type
 * returns the type of the first row that matches in table order, then tries the MP4 box check, and
 * returns nothing when all fail.
 */
#include "window_shell/content/mime_sniff.h"

#include <array>
#include <cstdint>

namespace korvel::window_shell::content {
namespace {

// The standard reads at most this many leading bytes of a resource.
constexpr std::size_t kResourceHeaderSize = 1445;

// Only the HTML rows and the "<?xml" row skip leading whitespace, and only the HTML rows require a
// space or '>' after the pattern.
enum class Leading { Exact, SkipWhitespace };
enum class Tail { None, TagTerminating };

// One row of the standard's tables. `mask` has the length of `pattern`; a 0xDF mask byte compares
// ASCII letters without case.
struct Signature {
  // Each input byte ANDed with its mask byte must equal the pattern byte, so a zero mask byte over
  // a zero pattern byte accepts any input byte.
  std::string_view pattern;
  std::string_view mask;
  std::string_view type;
  Leading leading = Leading::Exact;
  Tail tail = Tail::None;
};

using namespace std::string_view_literals;

// "<TAG" patterns of HTML: leading whitespace skipped, then a space or ">" must follow.
constexpr Signature html(std::string_view pattern, std::string_view mask) {
  // Every HTML row shares the type, the whitespace skip and the tag-ending check; only pattern and
  // mask differ.
  return {pattern, mask, "text/html", Leading::SkipWhitespace, Tail::TagTerminating};
}

// Order matters because the first match wins: for "<BODY>" the "<B" row fails its tag-ending check
// and the later "<BODY" row matches. Rows holding a zero byte use the sv suffix so the view keeps
// its full length, and the split literals stop a hex escape from absorbing the hex-digit letters
// after it.
constexpr std::array kSignatures{
    // Scriptable types (the standard's first table).
    html("<!DOCTYPE HTML", "\xFF\xFF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xFF\xDF\xDF\xDF\xDF"),
    html("<HTML", "\xFF\xDF\xDF\xDF\xDF"),
    html("<HEAD", "\xFF\xDF\xDF\xDF\xDF"),
    html("<SCRIPT", "\xFF\xDF\xDF\xDF\xDF\xDF\xDF"),
    html("<IFRAME", "\xFF\xDF\xDF\xDF\xDF\xDF\xDF"),
    html("<H1", "\xFF\xDF\xFF"),
    html("<DIV", "\xFF\xDF\xDF\xDF"),
    html("<FONT", "\xFF\xDF\xDF\xDF\xDF"),
    html("<TABLE", "\xFF\xDF\xDF\xDF\xDF\xDF"),
    html("<A", "\xFF\xDF"),
    html("<STYLE", "\xFF\xDF\xDF\xDF\xDF\xDF"),
    html("<TITLE", "\xFF\xDF\xDF\xDF\xDF\xDF"),
    html("<B", "\xFF\xDF"),
    html("<BODY", "\xFF\xDF\xDF\xDF\xDF"),
    html("<BR", "\xFF\xDF\xDF"),
    html("<P", "\xFF\xDF"),
    html("<!--", "\xFF\xFF\xFF\xFF"),
    Signature{"<?xml", "\xFF\xFF\xFF\xFF\xFF", "text/xml", Leading::SkipWhitespace},
    Signature{"%PDF-", "\xFF\xFF\xFF\xFF\xFF", "application/pdf"},
    // Non-scriptable text types.
    Signature{"%!PS-Adobe-", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
              "application/postscript"},
    Signature{"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"},
    Signature{"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"},
    Signature{"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain"},
    // Images. The standard names "image/x-icon" for icon files; this client serves the
    // registered "image/vnd.microsoft.icon", as its extension table does.
    Signature{"\x00\x00\x01\x00"sv, "\xFF\xFF\xFF\xFF"sv, "image/vnd.microsoft.icon"},
    Signature{"\x00\x00\x02\x00"sv, "\xFF\xFF\xFF\xFF"sv, "image/vnd.microsoft.icon"},
    Signature{"BM", "\xFF\xFF", "image/bmp"},
    Signature{"GIF87a", "\xFF\xFF\xFF\xFF\xFF\xFF", "image/gif"},
    Signature{"GIF89a", "\xFF\xFF\xFF\xFF\xFF\xFF", "image/gif"},
    Signature{"RIFF\x00\x00\x00\x00WEBPVP"sv,
              "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    Signature{"\x89PNG\r\n\x1A\n", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "image/png"},
    Signature{"\xFF\xD8\xFF", "\xFF\xFF\xFF", "image/jpeg"},
    // Audio and video.
    Signature{"FORM\x00\x00\x00\x00"
              "AIFF"sv,
              "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    Signature{"ID3", "\xFF\xFF\xFF", "audio/mpeg"},
    Signature{"OggS\x00"sv, "\xFF\xFF\xFF\xFF\xFF"sv, "application/ogg"},
    Signature{"MThd\x00\x00\x00\x06"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "audio/midi"},
    Signature{"RIFF\x00\x00\x00\x00"
              "AVI "sv,
              "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    Signature{"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
              "audio/wave"},
    // Fonts.
    Signature{"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
              "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00LP"sv,
              "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
              "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
              "application/vnd.ms-fontobject"},
    Signature{"\x00\x01\x00\x00"sv, "\xFF\xFF\xFF\xFF"sv, "font/ttf"},
    Signature{"OTTO", "\xFF\xFF\xFF\xFF", "font/otf"},
    Signature{"ttcf", "\xFF\xFF\xFF\xFF", "font/collection"},
    Signature{"wOFF", "\xFF\xFF\xFF\xFF", "font/woff"},
    Signature{"wOF2", "\xFF\xFF\xFF\xFF", "font/woff2"},
    // Archives.
    Signature{"\x1F\x8B\x08", "\xFF\xFF\xFF", "application/x-gzip"},
    Signature{"PK\x03\x04", "\xFF\xFF\xFF\xFF", "application/zip"},
    Signature{"Rar \x1A\x07\x00"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv,
              "application/x-rar-compressed"},
};

// matches indexes mask[p] for every pattern byte, so a row with a mask of a different length would
// compare the wrong bytes. The static_assert makes that a build error.
constexpr bool masks_fit() {
  for (const Signature& signature : kSignatures) {
    if (signature.mask.size() != signature.pattern.size()) return false;
  }
  return true;
}
static_assert(masks_fit(), "every signature needs one mask byte per pattern byte");

constexpr bool is_whitespace_byte(std::uint8_t b) {
  return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

// The standard's "pattern matching algorithm", plus the tag-terminating byte of the HTML rows.
bool matches(const Signature& signature, std::string_view input) {
  // Example: "  <html>" against the "<HTML" row skips two spaces and compares five bytes with
  // letters folded by the mask. It then finds '>' next and matches.
  std::size_t s = 0;
  if (signature.leading == Leading::SkipWhitespace) {
    while (s < input.size() && is_whitespace_byte(static_cast<std::uint8_t>(input[s]))) ++s;
  }
  // The position s never passes input.size(), so the subtraction cannot wrap. Input shorter than
  // the pattern after the skipped whitespace does not match.
  if (input.size() - s < signature.pattern.size()) return false;
  for (std::size_t p = 0; p < signature.pattern.size(); ++p, ++s) {
    const auto masked =
        static_cast<std::uint8_t>(input[s]) & static_cast<std::uint8_t>(signature.mask[p]);
    if (masked != static_cast<std::uint8_t>(signature.pattern[p])) return false;
  }
  if (signature.tail == Tail::TagTerminating) {
    // The ending byte must be present, so "<p" at the very end of the header is not HTML.
    return s < input.size() && (input[s] == ' ' || input[s] == '>');
  }
  return true;
}

// Reads four bytes from `at` with the first most significant. The only caller has already checked
// that at least twelve bytes exist.
std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// "Matches the signature for MP4": an "ftyp" box naming an "mp4" brand.
bool matches_mp4(std::string_view input) {
  // Twelve bytes cover the size field, "ftyp" and the first three bytes of the first brand.
  if (input.size() < 12) return false;
  const std::uint32_t box_size = read_be32(input, 0);
  // The input is already cut to kResourceHeaderSize, so a box declared longer than that never
  // matches.
  if (input.size() < box_size || box_size % 4 != 0) return false;
  if (input.substr(4, 4) != "ftyp") return false;
  if (input.substr(8, 3) == "mp4") return true;
  // Further brands are checked from byte 16 in steps of four, each by its first three bytes while
  // those lie inside the box.
  for (std::size_t read = 16; read + 3 <= box_size; read += 4) {
    if (input.substr(read, 3) == "mp4") return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> sniff_mime_type(std::string_view bytes) {
  // Only this slice is examined, so a signature counts only at the start of the resource.
  const std::string_view header = bytes.substr(0, kResourceHeaderSize);
  for (const Signature& signature : kSignatures) {
    if (matches(signature, header)) return signature.type;
  }
  // The MP4 check runs only when no table row matched.
  if (matches_mp4(header)) return "video/mp4";
  return std::nullopt;
}

}  // namespace korvel::window_shell::content
