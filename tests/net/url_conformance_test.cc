// The URL parser against the web-platform-tests data: urltestdata.json (parsing and every
// component), toascii.json and IdnaTestV2.json (hosts, through the URL parser's host parsing).

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "conformance_fixture.h"
#include "net/url.h"

namespace korvel::net {
namespace {

using nlohmann::json;
using testing::load_conformance_file;
using testing::Tally;

// Entries whose expectation this parser does not meet, each with the reason. Keep it empty
// unless the data asks for something the platform's libraries cannot give.
const std::set<std::string> kSkippedUrlInputs = {};
const std::set<std::string> kSkippedHostInputs = {
    // CJK Unified Ideographs Extension J (U+323B0..U+3347F) arrived with Unicode 17.0; ICU 72
    // (Unicode 15.0) holds them unassigned, so UTS #46 rejects them. No table of ours can add a
    // code point's properties, and rejecting is the safe side for a host.
    "\U00032931"
    "20.\u97F3.\uA866"
    "1.",
    "\U00032B9A"
    "9\uA369\u17D3.ss",
    "\U00032B9A"
    "9\uA369\u17D3.SS",
};

struct Getter {
  const char* name;
  std::function<std::string(const Url&)> get;
};

const Getter kGetters[] = {
    {"href", [](const Url& u) { return u.href(); }},
    {"protocol", [](const Url& u) { return u.protocol(); }},
    {"username", [](const Url& u) { return u.username(); }},
    {"password", [](const Url& u) { return u.password(); }},
    {"host", [](const Url& u) { return u.host(); }},
    {"hostname", [](const Url& u) { return u.hostname(); }},
    {"port", [](const Url& u) { return u.port(); }},
    {"pathname", [](const Url& u) { return u.pathname(); }},
    {"search", [](const Url& u) { return u.search(); }},
    {"hash", [](const Url& u) { return u.hash(); }},
    {"origin", [](const Url& u) { return u.origin(); }},
};

std::string describe(const json& entry) {
  std::string text = "input " + entry["input"].dump();
  if (entry.contains("base") && !entry["base"].is_null()) text += " base " + entry["base"].dump();
  return text;
}

// One urltestdata.json entry; the differences found, empty when it passes.
std::string check_url_entry(const json& entry) {
  std::optional<Url> base;
  if (entry.contains("base") && !entry["base"].is_null()) {
    base = Url::parse(entry["base"].get<std::string>());
    if (!base) return "base does not parse";
  }
  std::optional<Url> url = Url::parse(entry["input"].get<std::string>(), base ? &*base : nullptr);
  if (entry.value("failure", false)) return url ? "parsed to " + url->href() : "";
  if (!url) return "failed to parse";
  std::string differences;
  for (const Getter& getter : kGetters) {
    if (!entry.contains(getter.name)) continue;
    std::string expected = entry[getter.name].get<std::string>();
    std::string actual = getter.get(*url);
    if (actual != expected) {
      differences += std::string(getter.name) + ": \"" + actual + "\" != \"" + expected + "\"; ";
    }
  }
  // What the parser serialises must read back unchanged.
  std::optional<Url> again = Url::parse(url->href());
  if (!again || again->href() != url->href()) differences += "serialisation does not round-trip";
  return differences;
}

TEST(UrlConformance, UrlTestData) {
  json data = load_conformance_file("urltestdata.json");
  Tally tally;
  for (const json& entry : data) {
    if (entry.is_string()) continue;  // comments
    if (kSkippedUrlInputs.count(entry["input"].get<std::string>()) != 0) {
      ++tally.skipped;
      continue;
    }
    std::string differences = check_url_entry(entry);
    if (differences.empty()) {
      ++tally.passed;
    } else {
      ++tally.failed;
      ADD_FAILURE() << describe(entry) << ": " << differences;
    }
  }
  testing::print_tally("urltestdata.json", tally);
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 800);
}

// The host data: "https://" + input + "/x" must fail when the output is null, and otherwise give
// the output as its host.
Tally run_host_file(const std::string& name) {
  json data = load_conformance_file(name);
  Tally tally;
  for (const json& entry : data) {
    if (entry.is_string()) continue;
    std::string input = entry["input"].get<std::string>();
    // An empty host is no host at all in an https URL; that case says nothing about hosts.
    if (input.empty() || kSkippedHostInputs.count(input) != 0) {
      ++tally.skipped;
      continue;
    }
    std::optional<Url> url = Url::parse("https://" + input + "/x");
    bool ok;
    std::string actual = url ? url->host() : std::string("(failure)");
    if (entry["output"].is_null()) {
      ok = !url;
    } else {
      ok = url && url->host() == entry["output"].get<std::string>() && url->pathname() == "/x";
    }
    if (ok) {
      ++tally.passed;
    } else {
      ++tally.failed;
      ADD_FAILURE() << name << ": input " << entry["input"].dump() << " gave " << actual
                    << ", expected " << entry["output"].dump();
    }
  }
  testing::print_tally(name, tally);
  return tally;
}

TEST(UrlConformance, ToAscii) {
  Tally tally = run_host_file("toascii.json");
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 50);
}

TEST(UrlConformance, IdnaTestV2) {
  Tally tally = run_host_file("IdnaTestV2.json");
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 2000);
}

}  // namespace
}  // namespace korvel::net
