// URL patterns against urlpatterntestdata.json: every entry whose pattern lies within what the
// matcher supports is run; the others are counted and printed.

#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "conformance_fixture.h"
#include "net/url_pattern.h"

namespace korvel::net {
namespace {

using nlohmann::json;
using testing::Tally;

const char* const kPartNames[kUrlPatternPartCount] = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

// A dictionary argument as UrlPatternInit; nothing when it has a key this matcher has no use
// for.
std::optional<UrlPatternInit> to_init(const json& object) {
  UrlPatternInit init;
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (std::size_t i = 0; i < kUrlPatternPartCount; ++i) {
      if (it.key() == kPartNames[i]) {
        init.parts[i] = it.value().get<std::string>();
        known = true;
      }
    }
    if (it.key() == "baseURL") {
      init.base_url = it.value().get<std::string>();
      known = true;
    }
    if (!known) return std::nullopt;
  }
  return init;
}

enum class Outcome { Pass, Fail, Unsupported };

// Builds the pattern of an entry: nothing with `outcome` set when that already decides it.
std::optional<UrlPattern> build(const json& entry, Outcome* outcome, std::string* why) {
  const json& args = entry["pattern"];
  bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
  // Options (ignoreCase) are not part of the supported subset.
  for (const json& arg : args) {
    if (arg.is_object() && arg.contains("ignoreCase")) {
      *outcome = Outcome::Unsupported;
      return std::nullopt;
    }
  }
  UrlPatternError error = UrlPatternError::Invalid;
  std::optional<UrlPattern> pattern;
  if (args.empty()) {
    pattern = UrlPattern::compile(UrlPatternInit{}, &error);
  } else if (args[0].is_string()) {
    std::string base;
    bool has_base = args.size() > 1 && args[1].is_string();
    if (has_base) base = args[1].get<std::string>();
    pattern = UrlPattern::compile(args[0].get<std::string>(), has_base ? &base : nullptr, &error);
  } else if (args[0].is_object()) {
    // A dictionary with a base URL given apart is a type error in the standard.
    if (args.size() > 1 && args[1].is_string()) {
      *outcome = expect_error ? Outcome::Pass : Outcome::Fail;
      return std::nullopt;
    }
    std::optional<UrlPatternInit> init = to_init(args[0]);
    if (!init) {
      *outcome = Outcome::Unsupported;
      return std::nullopt;
    }
    pattern = UrlPattern::compile(*init, &error);
  }
  if (!pattern) {
    if (error == UrlPatternError::Unsupported) {
      *outcome = Outcome::Unsupported;
    } else {
      *outcome = expect_error ? Outcome::Pass : Outcome::Fail;
      *why = "does not compile";
    }
    return std::nullopt;
  }
  if (expect_error) {
    *outcome = Outcome::Fail;
    *why = "compiles, expected an error";
    return std::nullopt;
  }
  return pattern;
}

// Runs test() with the entry's inputs; nothing when the inputs are outside the subset.
std::optional<bool> run_test(const UrlPattern& pattern, const json& inputs) {
  if (inputs.empty()) return pattern.test(UrlPatternInit{}).value_or(false);
  if (inputs[0].is_string()) {
    std::optional<Url> base;
    if (inputs.size() > 1) {
      base = Url::parse(inputs[1].get<std::string>());
      if (!base) return false;
    }
    std::optional<Url> url = Url::parse(inputs[0].get<std::string>(), base ? &*base : nullptr);
    return url && pattern.test(*url);
  }
  if (inputs.size() > 1) return false;  // a dictionary with a separate base URL: a type error
  std::optional<UrlPatternInit> init = to_init(inputs[0]);
  if (!init) return std::nullopt;
  return pattern.test(*init).value_or(false);
}

TEST(UrlPatternConformance, UrlPatternTestData) {
  json data = testing::load_conformance_file("urlpatterntestdata.json");
  Tally tally;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    Outcome outcome = Outcome::Pass;
    std::string why;
    std::optional<UrlPattern> pattern = build(entry, &outcome, &why);
    if (pattern && entry.contains("inputs")) {
      std::optional<bool> matched = run_test(*pattern, entry["inputs"]);
      bool expected = entry.contains("expected_match") && entry["expected_match"].is_object();
      if (!matched) {
        outcome = Outcome::Unsupported;
      } else if (*matched != expected) {
        outcome = Outcome::Fail;
        why = *matched ? "matches, expected no match" : "no match, expected a match";
      }
    }
    switch (outcome) {
      case Outcome::Pass:
        ++tally.passed;
        break;
      case Outcome::Unsupported:
        ++tally.unsupported;
        break;
      case Outcome::Fail:
        ++tally.failed;
        ADD_FAILURE() << "pattern " << entry["pattern"].dump() << " inputs "
                      << entry.value("inputs", json::array()).dump() << ": " << why;
        break;
    }
  }
  testing::print_tally("urlpatterntestdata.json", tally);
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 150);
}

}  // namespace
}  // namespace korvel::net
