#pragma once
// The web client's built files, carried inside the program: each one a Brotli stream under its
// absolute key ("/index.html"), found through a perfect-hash index chosen when the table was
// built. The generated table (tools/embed_assets) and tests instantiate the same type over their
// own static data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/asset_source.h"

namespace korvel::manifest {

// One displacement pair of the hash-and-displace index.
struct DisplacementPair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

// The hash of a key under the table's hash key: 64-bit FNV-1a over the bytes, started from the
// hash key and finished with a strong mix, so that all 64 bits depend on every byte.
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t hash_key) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ hash_key;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

// How one hash splits into the parts the index uses: the top bits pick a displacement pair, two
// 21-bit fields are combined with that pair into a slot.
struct HashParts {
  std::uint64_t bucket_bits;
  std::uint64_t f1;
  std::uint64_t f2;
};

constexpr HashParts split_hash(std::uint64_t h) {
  return {h >> 42, h & 0x1FFFFF, (h >> 21) & 0x1FFFFF};
}

constexpr std::size_t displaced_slot(const HashParts& parts, DisplacementPair pair,
                                     std::size_t slot_count) {
  return static_cast<std::size_t>((parts.f1 + pair.first * parts.f2 + pair.second) % slot_count);
}

// A minimal perfect hash over a fixed key set: `pairs` displacement pairs, one slot per key.
struct PerfectHashIndex {
  std::uint64_t hash_key = 0;
  std::span<const DisplacementPair> pairs;

  // The only slot `key` can be in (it still has to be compared), or nothing for an empty set.
  std::optional<std::size_t> slot_of(std::string_view key, std::size_t slot_count) const;
};

// The result of the build-time search: the index and, for each key in input order, its slot.
struct BuiltPerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<DisplacementPair> pairs;
  std::vector<std::size_t> slot_of_key;
};

// Searches hash keys until every one of `keys` (distinct) gets its own slot. Used by the table
// generator and by tests that build small tables; the program itself never calls it.
std::optional<BuiltPerfectHash> build_perfect_hash(std::span<const std::string_view> keys);

// An entry of the table, in slot order. Several entries may name the same body.
struct AssetEntry {
  std::string_view key;
  std::size_t body_offset = 0;  // into the table's blob of stored bodies
  std::size_t body_size = 0;
};

// An HTML page's inline-script hashes, in the slot order of their own index.
struct InlineScriptEntry {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct AssetTableData {
  PerfectHashIndex index;
  std::span<const AssetEntry> entries;
  std::span<const std::uint8_t> blob;
  std::span<const std::string_view> script_hashes;  // sorted
  PerfectHashIndex inline_index;
  std::span<const InlineScriptEntry> inline_scripts;
};

class EmbeddedAssetTable final : public window_shell::AssetSource {
 public:
  explicit EmbeddedAssetTable(AssetTableData data) : data_(data) {}

  std::optional<std::string> get(std::string_view key) const override;
  std::vector<std::string> script_hashes(std::string_view key) const override;
  std::optional<std::size_t> stored_size(std::string_view key) const override;

  // The entry stored under `key`, without unpacking it.
  const AssetEntry* find(std::string_view key) const;
  const AssetTableData& data() const { return data_; }

 private:
  AssetTableData data_;
};

// Unpacks one complete Brotli stream; a damaged or truncated stream (or bytes after its end)
// gives nothing.
std::optional<std::string> unpack_brotli(std::span<const std::uint8_t> stored);

// The table built from the web client's build output (generated at build time).
const EmbeddedAssetTable& embedded_asset_table();

}  // namespace korvel::manifest
