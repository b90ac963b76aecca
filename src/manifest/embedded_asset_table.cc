/*
 * Looks up and unpacks the embedded web files, and holds the build-time search for the
 * perfect-hash index those lookups use. A lookup hashes the key with the table's hash key and uses
 * the hash's top bits to pick a displacement pair. It combines that pair with two 21-bit fields to
 * get the one slot the key can occupy, then compares the stored key, because an unknown key also
 * lands in some slot. get checks the entry's bounds before Brotli unpacking; script_hashes appends
 * a page's inline hashes, found through a second index.
 */
#include "manifest/embedded_asset_table.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>

#include <brotli/decode.h>

namespace korvel::manifest {
namespace {

// Keys per displacement pair: small buckets keep the build-time search short.
constexpr std::size_t kKeysPerPair = 5;
// Each attempt draws a new hash key from the splitmix64 sequence; after this many failures
// build_perfect_hash gives up.
constexpr int kHashKeyAttempts = 10000;
// This is both the input fed to each decoder call and the output room offered to it.
constexpr std::size_t kUnpackStep = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// `state` is advanced in place, so successive calls yield successive keys.
std::uint64_t next_hash_key(std::uint64_t& state) {
  // splitmix64: a fixed sequence, so the same inputs always give the same index.
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Places every bucket (largest first) with the first displacement pair whose slots are all free.
std::optional<BuiltPerfectHash> try_hash_key(std::span<const std::string_view> keys,
                                             std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  // The pair count rounds up; for example, 12 keys give (12 + 4) / 5 = 3 pairs.
  const std::size_t pair_count = (n + kKeysPerPair - 1) / kKeysPerPair;
  std::vector<HashParts> parts;
  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i) {
    parts.push_back(split_hash(asset_key_hash(keys[i], hash_key)));
    buckets[parts.back().bucket_bits % pair_count].push_back(i);
  }
  std::vector<std::size_t> order(pair_count);
  std::iota(order.begin(), order.end(), 0);
  // Larger buckets are placed first, while few slots are taken. stable_sort keeps ties in
  // bucket-number order, so the same keys always give the same search.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  BuiltPerfectHash built{hash_key, std::vector<DisplacementPair>(pair_count),
                         std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  for (std::size_t b : order) {
    bool placed = false;
    // d0 and d1 each run over 0..n-1, so a bucket tries up to n x n pairs before this hash key is
    // abandoned.
    for (std::uint32_t d0 = 0; d0 < n && !placed; ++d0) {
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        const DisplacementPair pair{d0, d1};
        std::set<std::size_t> slots;
        for (std::size_t key : buckets[b]) {
          std::size_t slot = displaced_slot(parts[key], pair, n);
          // The scan stops when a slot is already owned by an earlier bucket or is shared by two
          // keys of this bucket; `slots` is then smaller than the bucket.
          if (taken[slot] || !slots.insert(slot).second) break;
        }
        // An empty bucket passes at once (0 == 0) and keeps the pair {0, 0}.
        if (slots.size() != buckets[b].size()) continue;
        for (std::size_t key : buckets[b]) {
          std::size_t slot = displaced_slot(parts[key], pair, n);
          taken[slot] = true;
          built.slot_of_key[key] = slot;
        }
        built.pairs[b] = pair;
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return built;
}

}  // namespace

std::optional<std::size_t> PerfectHashIndex::slot_of(std::string_view key,
                                                     std::size_t slot_count) const {
  // An empty index has no pairs. Both checks also keep the two modulo operations from dividing by
  // zero.
  if (pairs.empty() || slot_count == 0) return std::nullopt;
  const HashParts parts = split_hash(asset_key_hash(key, hash_key));
  return displaced_slot(parts, pairs[parts.bucket_bits % pairs.size()], slot_count);
}

std::optional<BuiltPerfectHash> build_perfect_hash(std::span<const std::string_view> keys) {
  // Equal keys always hash to the same slot, so no hash key could ever separate them.
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
    return std::nullopt;  // equal keys always share a slot
  }
  // No keys give a default index with no pairs, which slot_of treats as an empty set.
  if (keys.empty()) return BuiltPerfectHash{};
  // A fixed seed makes the generator's output repeat for the same key set.
  std::uint64_t state = 0x4b4f5256454cULL;
  for (int attempt = 0; attempt < kHashKeyAttempts; ++attempt) {
    if (auto built = try_hash_key(keys, next_hash_key(state))) return built;
  }
  return std::nullopt;
}

std::optional<std::string> unpack_brotli(std::span<const std::uint8_t> stored) {
  DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  // For example, 1,000 stored bytes start a 1,000-byte buffer, which the first pass grows to
  // max(2,000, 4,096) = 4,096. Each call is thereby given a full step of room.
  std::string out(stored.size(), '\0');
  std::size_t written = 0;
  std::size_t consumed = 0;
  while (true) {
    if (out.size() - written < kUnpackStep)
      out.resize(std::max(out.size() * 2, written + kUnpackStep));
    // Once all input is consumed, this is 0, and the decoder can still flush pending output.
    const std::size_t in_step = std::min(kUnpackStep, stored.size() - consumed);
    const std::uint8_t* next_in = stored.data() + consumed;
    std::size_t avail_in = in_step;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    std::size_t avail_out = kUnpackStep;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    consumed += in_step - avail_in;
    written += kUnpackStep - avail_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (consumed != stored.size()) return std::nullopt;  // bytes after the stream's end
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more input, but none is left.
        if (consumed == stored.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

const AssetEntry* EmbeddedAssetTable::find(std::string_view key) const {
  const auto slot = data_.index.slot_of(key, data_.entries.size());
  if (!slot) return nullptr;
  const AssetEntry& entry = data_.entries[*slot];
  // slot_of returns a slot for any key, so only an exact key match counts as found.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  // The offset is checked first, so that subtracting it from the blob size cannot wrap; adding
  // offset and size could overflow instead.
  if (entry->body_offset > data_.blob.size() ||
      entry->body_size > data_.blob.size() - entry->body_offset) {
    return std::nullopt;
  }
  return unpack_brotli(data_.blob.subspan(entry->body_offset, entry->body_size));
}

std::optional<std::size_t> EmbeddedAssetTable::stored_size(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  // This is the size of the stored Brotli body, not of the unpacked file.
  return entry->body_size;
}

std::vector<std::string> EmbeddedAssetTable::script_hashes(std::string_view key) const {
  // The table-wide hashes come first, and the page's own hashes, if any, are appended after them.
  std::vector<std::string> hashes(data_.script_hashes.begin(), data_.script_hashes.end());
  const auto slot = data_.inline_index.slot_of(key, data_.inline_scripts.size());
  if (slot && data_.inline_scripts[*slot].key == key) {
    for (std::string_view hash : data_.inline_scripts[*slot].hashes) hashes.emplace_back(hash);
  }
  return hashes;
}

}  // namespace korvel::manifest
