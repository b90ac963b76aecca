/*
 * Builds an embedded asset table in memory for tests, in the same layout the real table uses. Each
 * fixture file is Brotli-compressed and may then be damaged. It is stored at the slot a perfect
 * hash over all the keys assigns it, and its bytes are appended to a single blob. SHA-256 hashes
 * of the `.js` files' original bytes are gathered and sorted. The key, entry, blob and hash
 * vectors are then handed to an `EmbeddedAssetTable`, which the fixture owns alongside them.
 */
#include "asset_table_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <brotli/encode.h>
#include <openssl/evp.h>

namespace korvel::testing {
namespace {

// Damage is applied to the compressed bytes. Scrambled changes every byte from a third of the way
// in to the end, truncated keeps the first half (a 10-byte body keeps 5), and trailing-byte
// appends one zero byte.
std::string damaged(std::string stored, Damage damage) {
  switch (damage) {
    case Damage::None:
      break;
    case Damage::Scrambled:
      for (std::size_t i = stored.size() / 3; i < stored.size(); ++i) stored[i] ^= 0x5A;
      break;
    case Damage::Truncated:
      stored.resize(stored.size() / 2);
      break;
    case Damage::TrailingByte:
      stored.push_back('\0');
      break;
  }
  return stored;
}

}  // namespace

// The output buffer starts at the encoder's worst-case bound, and `size` is updated in place to
// the actual length, which the buffer is then cut to. A failed compression throws instead of
// returning partial bytes.
std::string brotli_compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A SHA-256 digest is 32 bytes, and its Base64 form is 4 × ceil(32/3) = 44 characters plus a
// terminating NUL, so the 64-byte buffer always has room.
std::string expected_script_hash(std::string_view bytes) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char text[64] = {};
  const int length = EVP_EncodeBlock(text, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(text), length) + "'";
}

// The path is joined onto the source directory given at build time and read in binary mode, so the
// bytes match exactly what a response body holds. A file that cannot be opened throws.
std::string read_source_file(std::string_view relative_path) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/" + std::string(relative_path),
                   std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + std::string(relative_path));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Offsets into the blob follow input order, while slots follow the hash. For example, files stored
// as 10 and 7 bytes get offsets 0 and 10, whichever slots they land in.
InMemoryAssetTable::InMemoryAssetTable(std::vector<FixtureFile> files) {
  for (const FixtureFile& file : files) keys_.push_back(file.key);
  const std::vector<std::string_view> key_views(keys_.begin(), keys_.end());
  auto index = manifest::build_perfect_hash(key_views);
  // Keys for which no perfect hash can be built make the fixture throw.
  if (!index) throw std::runtime_error("no perfect hash for the fixture's keys");
  index_ = std::move(*index);
  slots_.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Damage comes after compression, so the table holds a broken stored body while the test still
    // knows the intact original.
    const std::string stored = damaged(brotli_compress(files[i].bytes), files[i].damage);
    slots_[index_.slot_of_key[i]] = {keys_[i], blob_.size(), stored.size()};
    blob_.insert(blob_.end(), stored.begin(), stored.end());
    // The expected hash is taken over the original uncompressed bytes, even when the stored copy
    // is damaged.
    if (keys_[i].ends_with(".js"))
      script_hash_texts_.push_back(expected_script_hash(files[i].bytes));
  }
  // Sorting makes the hash list independent of the order the fixture files were given.
  std::sort(script_hash_texts_.begin(), script_hash_texts_.end());
  // These views point into `script_hash_texts_`, which must not change after this line.
  script_hashes_.assign(script_hash_texts_.begin(), script_hash_texts_.end());
  manifest::AssetTableData data;
  data.index = {index_.hash_key, index_.pairs};
  data.entries = slots_;
  data.blob = blob_;
  data.script_hashes = script_hashes_;
  // `table_` is the last member declared, so it is destroyed before the vectors it was built from.
  table_ = std::make_unique<manifest::EmbeddedAssetTable>(data);
}

}  // namespace korvel::testing
