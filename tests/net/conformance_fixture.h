#pragma once
// Reads the web-platform-tests data files of the URL standards at test time.

#include <nlohmann/json.hpp>
#include <string>

namespace korvel::net::testing {

// Parses KORVEL_CONFORMANCE_DIR/<name>. Lone UTF-16 surrogate escapes, which some entries use
// and which no UTF-8 string can hold, are read as U+FFFD, as a browser's USVString conversion
// does.
nlohmann::json load_conformance_file(const std::string& name);

// Counts of a data-driven run, printed so a reader sees how much was exercised.
struct Tally {
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  int unsupported = 0;
};

void print_tally(const std::string& name, const Tally& tally);

}  // namespace korvel::net::testing
