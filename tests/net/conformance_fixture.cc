#include "conformance_fixture.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace korvel::net::testing {
namespace {

// Returns the value of four hex digits at `at`, or -1 if fewer than four characters remain or any
// is not hex. For example, "00e9" gives 233.
int hex4(const std::string& text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escaped backslash is copied as a pair, so a following "u" is not taken as the start of an
    // escape.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      int unit = hex4(text, i + 2);
      bool paired = is_high(unit) && i + 7 < text.size() && text[i + 6] == '\\' &&
                    text[i + 7] == 'u' && is_low(hex4(text, i + 8));
      if (paired) {
        // A valid pair is 12 characters; the loop's own increment makes the 11 skipped here into
        // 12.
        out.append(text, i, 12);
        i += 11;
        continue;
      }
      if (is_high(unit) || is_low(unit)) {
        out += "\\uFFFD";
        i += 5;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

nlohmann::json load_conformance_file(const std::string& name) {
  // The file is read in binary mode, so its bytes reach the rewrite unchanged.
  std::ifstream file(std::string(KORVEL_CONFORMANCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

void print_tally(const std::string& name, const Tally& tally) {
  std::cout << "[ counts   ] " << name << ": " << tally.passed << " passed, " << tally.failed
            << " failed, " << tally.skipped << " skipped";
  // The count of cases outside the supported subset is printed only when it is not zero.
  if (tally.unsupported != 0) std::cout << ", " << tally.unsupported << " outside the subset";
  std::cout << "\n";
}

}  // namespace korvel::net::testing
