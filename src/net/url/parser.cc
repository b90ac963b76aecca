// The basic URL parser of the URL Standard: a state machine over the input's code points (here
// its UTF-8 bytes; every byte of a non-ASCII code point takes the same path as the code point).
// States and steps carry the standard's names so the code can be read beside it. No state
// override: this program never sets a component of a parsed URL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/url.h"
#include "net/url/host.h"
#include "net/url/percent_encode.h"
#include "net/url/scheme.h"
#include "net/url/serializer.h"
#include "net/utf8.h"

namespace korvel::net {

using url_detail::EncodeSet;
using url_detail::percent_encode_append;

namespace {

constexpr int kEof = -1;

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// "A Windows drive letter is two code points, of which the first is an ASCII alpha and the
// second is either U+003A (:) or U+007C (|)."
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// "A string starts with a Windows drive letter if: its length is greater than or equal to 2; its
// first two code points are a Windows drive letter; its length is 2 or its third code point is
// U+002F (/), U+005C (\), U+003F (?), or U+0023 (#)."
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Steps 1-3 of the parser: strip leading and trailing C0 controls and spaces, remove every ASCII
// tab or newline, and make the input a string of scalar values.
std::string preprocess(std::string_view input) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && is_c0_control_or_space(input[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(input[end - 1])) --end;
  std::string stripped;
  stripped.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    char c = input[i];
    if (c != '\t' && c != '\n' && c != '\r') stripped += c;
  }
  return replace_invalid_utf8(stripped);
}

}  // namespace

class UrlParser {
 public:
  UrlParser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run();

 private:
  int c() const {
    return pointer_ < input_.size() ? static_cast<unsigned char>(input_[pointer_]) : kEof;
  }
  // "remaining": the code points after the one the pointer points at.
  std::string_view remaining() const {
    return pointer_ + 1 < input_.size() ? std::string_view(input_).substr(pointer_ + 1)
                                        : std::string_view();
  }
  bool remaining_starts_with(char ch) const {
    std::string_view rest = remaining();
    return !rest.empty() && rest.front() == ch;
  }
  // "decrease pointer by 1": the loop's increment brings it back; a pointer of 0 wraps and
  // the increment wraps it back to 0, which unsigned arithmetic defines.
  void step_back(std::size_t count = 1) { pointer_ -= count; }
  bool special() const { return url_.is_special(); }
  bool is_end_of_authority(int ch) const {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\');
  }
  void shorten_path();
  bool parse_and_set_host(std::string_view text);

  // One step per state; false means failure.
  bool scheme_start_state();
  bool scheme_state();
  bool no_scheme_state();
  bool special_relative_or_authority_state();
  bool path_or_authority_state();
  bool relative_state();
  bool relative_slash_state();
  bool special_authority_slashes_state();
  bool special_authority_ignore_slashes_state();
  bool authority_state();
  bool host_state();
  bool port_state();
  bool file_state();
  bool file_slash_state();
  bool file_host_state();
  bool path_start_state();
  bool path_state();
  bool opaque_path_state();
  bool query_state();
  bool fragment_state();
  bool dispatch();

  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::size_t pointer_ = 0;
};

// "To shorten a url's path: if url's scheme is "file", path's size is 1, and path[0] is a
// normalized Windows drive letter, then return. Remove path's last item, if any."
void UrlParser::shorten_path() {
  auto& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
    return;
  }
  if (!path.empty()) path.pop_back();
}

bool UrlParser::parse_and_set_host(std::string_view text) {
  std::optional<url_detail::ParsedHost> host = url_detail::parse_host(text, !special());
  if (!host) return false;
  url_.host_ = std::move(host->serialized);
  url_.host_kind_ = host->kind;
  return true;
}

bool UrlParser::scheme_start_state() {
  if (is_ascii_alpha(c())) {
    buffer_ += to_lower(c());
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    step_back();
  }
  return true;
}

bool UrlParser::scheme_state() {
  int ch = c();
  if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
    buffer_ += to_lower(ch);
    return true;
  }
  if (ch == ':') {
    url_.scheme_ = std::move(buffer_);
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = State::File;
    } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = State::SpecialRelativeOrAuthority;
    } else if (special()) {
      state_ = State::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
      state_ = State::PathOrAuthority;
      ++pointer_;
    } else {
      // "Set url's path to the empty string."
      url_.has_opaque_path_ = true;
      state_ = State::OpaquePath;
    }
    return true;
  }
  // "Otherwise, if state override is not given, set buffer to the empty string, state to no
  // scheme state, and start over (from the first code point in input)."
  buffer_.clear();
  state_ = State::NoScheme;
  pointer_ = 0;
  step_back();
  return true;
}

bool UrlParser::no_scheme_state() {
  // "If base is null, or base has an opaque path and c is not U+0023 (#), failure."
  if (base_ == nullptr || (base_->has_opaque_path_ && c() != '#')) return false;
  if (base_->has_opaque_path_ && c() == '#') {
    url_.scheme_ = base_->scheme_;
    url_.has_opaque_path_ = true;
    url_.opaque_path_ = base_->opaque_path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (base_->scheme_ != "file") {
    state_ = State::Relative;
    step_back();
  } else {
    state_ = State::File;
    step_back();
  }
  return true;
}

bool UrlParser::special_relative_or_authority_state() {
  if (c() == '/' && remaining_starts_with('/')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::Relative;
    step_back();
  }
  return true;
}

bool UrlParser::path_or_authority_state() {
  if (c() == '/') {
    state_ = State::Authority;
  } else {
    state_ = State::Path;
    step_back();
  }
  return true;
}

bool UrlParser::relative_state() {
  url_.scheme_ = base_->scheme_;
  int ch = c();
  if (ch == '/' || (special() && ch == '\\')) {
    state_ = State::RelativeSlash;
    return true;
  }
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (ch == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (ch != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::Path;
    step_back();
  }
  return true;
}

bool UrlParser::relative_slash_state() {
  int ch = c();
  if (special() && (ch == '/' || ch == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (ch == '/') {
    state_ = State::Authority;
  } else {
    copy_authority_from_base();
    state_ = State::Path;
    step_back();
  }
  return true;
}

bool UrlParser::special_authority_slashes_state() {
  if (c() == '/' && remaining_starts_with('/')) {
    ++pointer_;
  } else {
    step_back();
  }
  state_ = State::SpecialAuthorityIgnoreSlashes;
  return true;
}

bool UrlParser::special_authority_ignore_slashes_state() {
  if (c() != '/' && c() != '\\') {
    state_ = State::Authority;
    step_back();
  }
  return true;
}

bool UrlParser::authority_state() {
  int ch = c();
  if (ch == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // Each code point of buffer goes to the username until the first ":", then to the password.
    for (char code_point : buffer_) {
      if (code_point == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
      percent_encode_append(std::string_view(&code_point, 1), EncodeSet::Userinfo, target);
    }
    buffer_.clear();
  } else if (is_end_of_authority(ch)) {
    // "If atSignSeen is true and buffer is the empty string, host-missing validation error,
    // return failure."
    if (at_sign_seen_ && buffer_.empty()) return false;
    step_back(buffer_.size() + 1);
    buffer_.clear();
    state_ = State::Host;
  } else {
    buffer_ += static_cast<char>(ch);
  }
  return true;
}

bool UrlParser::host_state() {
  int ch = c();
  if (ch == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    if (!parse_and_set_host(buffer_)) return false;
    buffer_.clear();
    state_ = State::Port;
  } else if (is_end_of_authority(ch)) {
    step_back();
    // "if url is special and buffer is the empty string, host-missing validation error, return
    // failure."
    if (special() && buffer_.empty()) return false;
    if (!parse_and_set_host(buffer_)) return false;
    buffer_.clear();
    state_ = State::PathStart;
  } else {
    if (ch == '[') inside_brackets_ = true;
    if (ch == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(ch);
  }
  return true;
}

bool UrlParser::port_state() {
  int ch = c();
  if (is_ascii_digit(ch)) {
    // Leading zeros are allowed ("http://a:00080/"), so only the value is bounded.
    buffer_ += static_cast<char>(ch);
    return true;
  }
  if (!is_end_of_authority(ch)) return false;
  if (!buffer_.empty()) {
    std::uint32_t port = 0;
    for (char digit : buffer_) {
      port = port * 10 + static_cast<std::uint32_t>(digit - '0');
      // "If port is not a 16-bit unsigned integer, port-out-of-range validation error, failure."
      if (port > 65535) return false;
    }
    if (url_detail::default_port(url_.scheme_) == port) {
      url_.port_.reset();
    } else {
      url_.port_ = static_cast<std::uint16_t>(port);
    }
    buffer_.clear();
  }
  state_ = State::PathStart;
  step_back();
  return true;
}

bool UrlParser::file_state() {
  url_.scheme_ = "file";
  url_.host_ = std::string();
  url_.host_kind_ = HostKind::Empty;
  int ch = c();
  if (ch == '/' || ch == '\\') {
    state_ = State::FileSlash;
    return true;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (ch == '?') {
      url_.query_ = std::string();
      state_ = State::Query;
      return true;
    }
    if (ch == '#') {
      url_.fragment_ = std::string();
      state_ = State::Fragment;
      return true;
    }
    if (ch != kEof) {
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(std::string_view(input_).substr(pointer_))) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = State::Path;
      step_back();
    }
    return true;
  }
  state_ = State::Path;
  step_back();
  return true;
}

bool UrlParser::file_slash_state() {
  int ch = c();
  if (ch == '/' || ch == '\\') {
    state_ = State::FileHost;
    return true;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    // "If the code point substring from pointer to the end of input does not start with a
    // Windows drive letter and base's path[0] is a normalized Windows drive letter, then append
    // base's path[0] to url's path."
    if (!starts_with_windows_drive_letter(std::string_view(input_).substr(pointer_)) &&
        !base_->path_.empty() && is_normalized_windows_drive_letter(base_->path_[0])) {
      url_.path_.push_back(base_->path_[0]);
    }
  }
  state_ = State::Path;
  step_back();
  return true;
}

bool UrlParser::file_host_state() {
  int ch = c();
  if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
    step_back();
    if (is_windows_drive_letter(buffer_)) {
      // The Windows drive letter quirk: buffer is kept and becomes the first path segment.
      state_ = State::Path;
    } else if (buffer_.empty()) {
      url_.host_ = std::string();
      url_.host_kind_ = HostKind::Empty;
      state_ = State::PathStart;
    } else {
      if (!parse_and_set_host(buffer_)) return false;
      // "If host is "localhost", then set host to the empty string."
      if (url_.host_ == "localhost") {
        url_.host_ = std::string();
        url_.host_kind_ = HostKind::Empty;
      }
      buffer_.clear();
      state_ = State::PathStart;
    }
  } else {
    buffer_ += static_cast<char>(ch);
  }
  return true;
}

bool UrlParser::path_start_state() {
  int ch = c();
  if (special()) {
    state_ = State::Path;
    if (ch != '/' && ch != '\\') step_back();
  } else if (ch == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (ch != kEof) {
    state_ = State::Path;
    if (ch != '/') step_back();
  }
  return true;
}

bool UrlParser::path_state() {
  int ch = c();
  bool slash = ch == '/' || (special() && ch == '\\');
  if (!(ch == kEof || slash || ch == '?' || ch == '#')) {
    percent_encode_append(std::string_view(&input_[pointer_], 1), EncodeSet::Path, buffer_);
    return true;
  }
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    if (!slash) url_.path_.emplace_back();
  } else if (is_single_dot_segment(buffer_) && !slash) {
    url_.path_.emplace_back();
  } else if (!is_single_dot_segment(buffer_)) {
    // "If url's scheme is "file", url's path is empty, and buffer is a Windows drive letter,
    // then replace the second code point in buffer with U+003A (:)."
    if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    url_.path_.push_back(buffer_);
  }
  buffer_.clear();
  if (ch == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  }
  return true;
}

bool UrlParser::opaque_path_state() {
  int ch = c();
  if (ch == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (ch == ' ') {
    // A space right before the query or fragment is encoded, so that the serialisation, read
    // again, keeps it (trailing spaces are stripped from input).
    bool before_query_or_fragment = remaining_starts_with('?') || remaining_starts_with('#');
    url_.opaque_path_ += before_query_or_fragment ? "%20" : " ";
  } else if (ch != kEof) {
    percent_encode_append(std::string_view(&input_[pointer_], 1), EncodeSet::C0Control,
                          url_.opaque_path_);
  }
  return true;
}

bool UrlParser::query_state() {
  int ch = c();
  if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (ch != kEof) {
    EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
    percent_encode_append(std::string_view(&input_[pointer_], 1), set, *url_.query_);
  }
  return true;
}

bool UrlParser::fragment_state() {
  if (c() != kEof) {
    percent_encode_append(std::string_view(&input_[pointer_], 1), EncodeSet::Fragment,
                          *url_.fragment_);
  }
  return true;
}

bool UrlParser::dispatch() {
  switch (state_) {
    case State::SchemeStart:
      return scheme_start_state();
    case State::Scheme:
      return scheme_state();
    case State::NoScheme:
      return no_scheme_state();
    case State::SpecialRelativeOrAuthority:
      return special_relative_or_authority_state();
    case State::PathOrAuthority:
      return path_or_authority_state();
    case State::Relative:
      return relative_state();
    case State::RelativeSlash:
      return relative_slash_state();
    case State::SpecialAuthoritySlashes:
      return special_authority_slashes_state();
    case State::SpecialAuthorityIgnoreSlashes:
      return special_authority_ignore_slashes_state();
    case State::Authority:
      return authority_state();
    case State::Host:
      return host_state();
    case State::Port:
      return port_state();
    case State::File:
      return file_state();
    case State::FileSlash:
      return file_slash_state();
    case State::FileHost:
      return file_host_state();
    case State::PathStart:
      return path_start_state();
    case State::Path:
      return path_state();
    case State::OpaquePath:
      return opaque_path_state();
    case State::Query:
      return query_state();
    case State::Fragment:
      return fragment_state();
  }
  return false;
}

std::optional<Url> UrlParser::run() {
  // "Keep running the following state machine by switching on state. If after a run pointer
  // points to the EOF code point, go to the next step. Otherwise, increase pointer by 1 and
  // continue with the state machine."
  for (pointer_ = 0;; ++pointer_) {
    if (!dispatch()) return std::nullopt;
    if (pointer_ >= input_.size() && pointer_ != static_cast<std::size_t>(-1)) break;
  }
  url_.href_ = UrlSerializer::serialize(url_);
  return std::move(url_);
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  return UrlParser(preprocess(input), base).run();
}

}  // namespace korvel::net
