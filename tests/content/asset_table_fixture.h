#pragma once
// Small embedded asset tables built in memory, the way the build's generator builds the real one,
// with optional damage to a stored body.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/embedded_asset_table.h"

namespace korvel::testing {

enum class Damage { None, Scrambled, Truncated, TrailingByte };

struct FixtureFile {
  std::string key;
  std::string bytes;
  Damage damage = Damage::None;
};

class InMemoryAssetTable {
 public:
  explicit InMemoryAssetTable(std::vector<FixtureFile> files);
  const manifest::EmbeddedAssetTable& table() const { return *table_; }
  const manifest::BuiltPerfectHash& index() const { return index_; }

 private:
  std::vector<std::string> keys_;
  std::vector<manifest::AssetEntry> slots_;
  std::vector<std::uint8_t> blob_;
  std::vector<std::string> script_hash_texts_;
  std::vector<std::string_view> script_hashes_;
  manifest::BuiltPerfectHash index_;
  std::unique_ptr<manifest::EmbeddedAssetTable> table_;
};

std::string brotli_compress(std::string_view bytes);
// "'sha256-<Base64>'", computed here with OpenSSL independently of the generator.
std::string expected_script_hash(std::string_view bytes);
std::string read_source_file(std::string_view relative_path);

}  // namespace korvel::testing
