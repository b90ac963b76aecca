// The cost of answering the largest embedded script: lookup, unpack in 4 KiB steps and typing,
// against a single BrotliDecoderDecompress of the same stored body.

#include <string>

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include "manifest/embedded_asset_table.h"
#include "window_shell/content/content_scheme.h"

namespace {

// Picks the ".js" entry with the largest stored body; on equal sizes the first one found is kept.
// The table must hold at least one script, because the pointer starts empty and is dereferenced on
// return.
const korvel::manifest::AssetEntry& largest_script() {
  const auto& entries = korvel::manifest::embedded_asset_table().data().entries;
  const korvel::manifest::AssetEntry* largest = nullptr;
  for (const auto& entry : entries) {
    if (entry.key.ends_with(".js") && (!largest || entry.body_size > largest->body_size)) {
      largest = &entry;
    }
  }
  return *largest;
}

void BM_AnswerLargestScript(benchmark::State& state) {
  const auto& table = korvel::manifest::embedded_asset_table();
  // The key is copied once, outside the timed loop, so each iteration measures only the lookup,
  // unpacking and typing inside answer_content_request.
  const std::string key(largest_script().key);
  for (auto _ : state) {
    auto response = korvel::window_shell::content::answer_content_request(table, key, "null");
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK(BM_AnswerLargestScript);

void BM_BareBrotliDecompress(benchmark::State& state) {
  const auto& table = korvel::manifest::embedded_asset_table();
  const auto& entry = largest_script();
  // `stored` is the compressed body as it sits in the blob. `size` is the unpacked length from the
  // table, so the output buffer is allocated once, before timing starts.
  const auto stored = table.data().blob.subspan(entry.body_offset, entry.body_size);
  const std::size_t size = table.get(entry.key)->size();
  std::string out(size, '\0');
  for (auto _ : state) {
    // This resets on every pass because the decoder reads it as the buffer's room and overwrites
    // it with the length it wrote.
    std::size_t decoded = out.size();
    BrotliDecoderDecompress(stored.size(), stored.data(), &decoded,
                            reinterpret_cast<std::uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareBrotliDecompress);

}  // namespace

BENCHMARK_MAIN();
