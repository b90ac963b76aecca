// Shell-style label globs. Matching keeps only the position after the last "*": on a mismatch it
// retries from there one character further, so a pattern costs at most |pattern| x |label| steps
// and never backtracks exponentially.

#include "net/label_glob.h"

namespace korvel::net {
namespace {

// Length of the bracket expression starting at pattern[start] == '[', or 0 when it is not closed.
// As in shell globs, a "]" right after "[" or "[!" / "[^" is a member, not the end.
std::size_t class_length(std::string_view pattern, std::size_t start) {
  std::size_t i = start + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size() && pattern[i] != ']') ++i;
  return i < pattern.size() ? i - start + 1 : 0;
}

// `bracket` is a whole expression from class_length: "[", an optional "!" or "^", members, "]".
// A "]" among the members can only be the first one.
bool class_matches(std::string_view bracket, char c) {
  std::size_t i = 1;
  bool negated = bracket[i] == '!' || bracket[i] == '^';
  if (negated) ++i;
  const std::size_t end = bracket.size() - 1;
  auto byte = [](char b) { return static_cast<unsigned char>(b); };
  bool found = false;
  while (i < end) {
    if (i + 2 < end && bracket[i + 1] == '-') {
      found = found || (byte(bracket[i]) <= byte(c) && byte(c) <= byte(bracket[i + 2]));
      i += 3;
    } else {
      found = found || bracket[i] == c;
      ++i;
    }
  }
  return found != negated;
}

// Matches one pattern element at pattern[p] against c; gives its length or 0 on mismatch.
std::size_t match_single(std::string_view pattern, std::size_t p, char c) {
  if (pattern[p] == '?') return 1;
  if (pattern[p] == '[') {
    std::size_t length = class_length(pattern, p);
    return class_matches(pattern.substr(p, length), c) ? length : 0;
  }
  return pattern[p] == c ? 1 : 0;
}

}  // namespace

std::optional<LabelGlob> LabelGlob::compile(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '[') continue;
    std::size_t length = class_length(pattern, i);
    if (length == 0) return std::nullopt;
    // "[]" and "[!]" have no closing bracket of their own: class_length reads them as open.
    i += length - 1;
  }
  return LabelGlob(std::string(pattern));
}

bool LabelGlob::matches(std::string_view label) const {
  std::string_view pattern = pattern_;
  std::size_t p = 0, l = 0;
  std::size_t star_p = std::string_view::npos, star_l = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_l = l;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t length = match_single(pattern, p, label[l]);
      if (length != 0) {
        p += length;
        ++l;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    l = ++star_l;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace korvel::net
