// Parsing speed over every input of urltestdata.json (with its base URL), in URLs per second,
// and the grant patterns' test on parsed addresses.

#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "net/url.h"
#include "net/url_pattern.h"

namespace {

struct Input {
  std::string text;
  std::optional<korvel::net::Url> base;
};

const std::vector<Input>& inputs() {
  // The file is read and parsed once, on the first call, so file input and JSON cost stay out of
  // the timings. Entries that are not objects are skipped. Each base URL is parsed here as well,
  // so only the inputs themselves are timed.
  static const std::vector<Input> kInputs = [] {
    std::ifstream file(std::string(KORVEL_CONFORMANCE_DIR) + "/urltestdata.json");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<Input> result;
    for (const auto& entry : nlohmann::json::parse(text.str())) {
      if (!entry.is_object()) continue;
      Input input{entry["input"].get<std::string>(), std::nullopt};
      if (entry.contains("base") && entry["base"].is_string()) {
        // If a base fails to parse it stays empty, and that input is then parsed without a base.
        input.base = korvel::net::Url::parse(entry["base"].get<std::string>());
      }
      result.push_back(std::move(input));
    }
    return result;
  }();
  return kInputs;
}

void BM_ParseUrlTestData(benchmark::State& state) {
  const std::vector<Input>& all = inputs();
  for (auto _ : state) {
    for (const Input& input : all) {
      // The base is passed as a pointer only when it parsed; otherwise it is null.
      auto url = korvel::net::Url::parse(input.text, input.base ? &*input.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  // Each iteration parses every input, so items are iterations times the input count. For example,
  // 10 iterations over 600 inputs counts 6000 URLs, and the report shows URLs per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_ParseUrlTestData);

void BM_GrantPatternTest(benchmark::State& state) {
  // The pattern and address are built once, outside the loop, so only test is timed. Both are
  // dereferenced, so both must read successfully.
  auto pattern = korvel::net::RemotePattern::read("https://*.korvel.example/*");
  auto url = korvel::net::Url::parse("https://portal.korvel.example/app/index.html?x=1");
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*url));
  // One test per iteration, so the reported rate is tests per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GrantPatternTest);

}  // namespace
