/*
 * Checks the asset table built into the program against the files under web/public, and checks
 * chosen bodies and damaged streams through an in-memory fixture. get returns the unpacked body or
 * nothing. find returns the stored entry even when its body cannot be unpacked. script_hashes
 * gives one sorted list whatever key is asked. The perfect-hash builder is tested on its own: a
 * PerfectHashIndex rebuilt from its output must give each key the slot the builder chose.
 */
#include "manifest/embedded_asset_table.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asset_table_fixture.h"

namespace korvel::manifest {
namespace {

using korvel::testing::Damage;
using korvel::testing::InMemoryAssetTable;
using ::testing::ElementsAreArray;

// Lists every regular file under web/public as a table key, sorted. A key is a slash plus the path
// relative to that root with forward slashes, e.g. /index.html.
std::vector<std::string> web_public_keys() {
  const std::filesystem::path root = std::filesystem::path(KORVEL_SOURCE_DIR) / "web/public";
  std::vector<std::string> keys;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) {
      // Appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
      std::string key(1, '/');
      key += std::filesystem::relative(item.path(), root).generic_string();
      keys.push_back(std::move(key));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(EmbeddedAssetTableTest, EveryWebFileReadsBackUnderItsKey) {
  const EmbeddedAssetTable& table = embedded_asset_table();
  const std::vector<std::string> keys = web_public_keys();
  ASSERT_FALSE(keys.empty());
  // Equal files still get separate entries, so the counts must match exactly.
  EXPECT_EQ(table.data().entries.size(), keys.size());
  for (const std::string& key : keys) {
    const auto body = table.get(key);
    ASSERT_TRUE(body.has_value()) << key;
    EXPECT_EQ(*body, korvel::testing::read_source_file("web/public" + key)) << key;
  }
}

TEST(EmbeddedAssetTableTest, EqualFilesShareOneStoredBody) {
  const EmbeddedAssetTable& table = embedded_asset_table();
  const AssetEntry* brand = table.find("/brand/korvel.png");
  const AssetEntry* app = table.find("/brand/korvel-app.png");
  ASSERT_NE(brand, nullptr);
  ASSERT_NE(app, nullptr);
  // Both files have the same bytes, so both entries are expected to point at one stored body.
  EXPECT_EQ(brand->body_offset, app->body_offset);
  EXPECT_EQ(brand->body_size, app->body_size);
}

TEST(EmbeddedAssetTableTest, KeysCompareByteForByte) {
  const EmbeddedAssetTable& table = embedded_asset_table();
  // Each near miss differs from /index.html by a missing slash, letter case, a dropped character
  // or a trailing slash.
  for (const char* near_miss : {"index.html", "/INDEX.HTML", "/index.htm", "/index.html/"}) {
    EXPECT_FALSE(table.get(near_miss).has_value()) << near_miss;
  }
  // Twelve bytes: the eleven of /index.html plus a NUL, so the lookup must use the view's length
  // rather than stop at the NUL.
  EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)).has_value());
  EXPECT_FALSE(table.get("").has_value());
}

TEST(EmbeddedAssetTableTest, ScriptHashesAreTheSortedDigestsOfTheUnpackedScripts) {
  const EmbeddedAssetTable& table = embedded_asset_table();
  std::vector<std::string> expected;
  for (const AssetEntry& entry : table.data().entries) {
    if (!entry.key.ends_with(".js")) continue;
    const auto body = table.get(entry.key);
    ASSERT_TRUE(body.has_value());
    expected.push_back(korvel::testing::expected_script_hash(*body));
  }
  ASSERT_GE(expected.size(), 2u);  // the main script and the service worker
  std::sort(expected.begin(), expected.end());
  // The list does not depend on the key asked, even for a key with no entry.
  for (const char* key : {"/index.html", "/sw.js", "/no/such/key"}) {
    const std::vector<std::string> hashes = table.script_hashes(key);
    EXPECT_THAT(hashes, ElementsAreArray(expected)) << key;
    for (const std::string& hash : hashes) {
      // 53 = 8 for 'sha256- plus 44 base64 characters for a 32-byte digest plus the closing quote.
      EXPECT_EQ(hash.size(), 53u);
      EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='"));
    }
  }
}

TEST(EmbeddedAssetTableTest, RoundTripsBodiesAroundTheUnpackStep) {
  std::string random(20000, '\0');
  std::uint32_t state = 12345;
  for (char& c : random) {
    // A linear congruential step that wraps modulo 2^32. The top byte of each state gives one
    // byte, so the 20000 bytes are the same on every run.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  const std::vector<std::string> bodies = {
      "",
      "x",
      std::string(4095, 'a'),
      std::string(4096, 'b'),
      std::string(4097, 'c'),
      std::string(1 << 20, 'z'),  // grows far past the stored length
      random,                     // stored is longer than the file
  };
  std::vector<korvel::testing::FixtureFile> files;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    files.push_back({"/f" + std::to_string(i), bodies[i]});
  }
  const InMemoryAssetTable fixture(files);
  for (const auto& file : files) {
    const auto body = fixture.table().get(file.key);
    ASSERT_TRUE(body.has_value()) << file.key;
    EXPECT_EQ(*body, file.bytes) << file.key;
  }
}

// A damaged entry can still be found, but get reports its body as absent.
TEST(EmbeddedAssetTableTest, DamagedStreamsCountAsMissing) {
  const std::string text(30000, 'q');
  std::string varied;
  for (int i = 0; i < 3000; ++i) varied += std::to_string(i * 7919) + ",";
  const InMemoryAssetTable fixture({
      {"/ok.txt", varied},
      {"/scrambled.txt", varied, Damage::Scrambled},
      {"/truncated.txt", text, Damage::Truncated},
      {"/trailing.txt", text, Damage::TrailingByte},
  });
  EXPECT_EQ(fixture.table().get("/ok.txt"), varied);
  for (const char* key : {"/scrambled.txt", "/truncated.txt", "/trailing.txt"}) {
    EXPECT_NE(fixture.table().find(key), nullptr) << key;
    EXPECT_FALSE(fixture.table().get(key).has_value()) << key;
  }
}

TEST(EmbeddedAssetTableTest, EmptyTableFindsNothing) {
  const InMemoryAssetTable fixture({});
  EXPECT_FALSE(fixture.table().get("/index.html").has_value());
  EXPECT_TRUE(fixture.table().script_hashes("/index.html").empty());
}

TEST(PerfectHashTest, EveryKeyGetsItsOwnSlot) {
  // 5 and 6 sit on either side of a multiple of five, where the pair count steps up.
  for (std::size_t count : {1u, 2u, 5u, 6u, 23u, 200u, 2000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/chunk-" + std::to_string(i));
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    const auto built = build_perfect_hash(views);
    ASSERT_TRUE(built.has_value()) << count;
    // One pair per five keys, rounded up: 23 keys need 5 pairs and 2000 need 400.
    EXPECT_EQ(built->pairs.size(), (count + 4) / 5) << count;
    const PerfectHashIndex index{built->hash_key, built->pairs};
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(index.slot_of(keys[i], count), built->slot_of_key[i]);
      EXPECT_LT(built->slot_of_key[i], count);
      slots.insert(built->slot_of_key[i]);
    }
    // Distinct slots that are all below count make the slots a permutation of 0..count-1.
    EXPECT_EQ(slots.size(), count);
  }
}

// A repeated key cannot get a slot of its own, so the builder returns nothing.
TEST(PerfectHashTest, RefusesDuplicateKeys) {
  const std::vector<std::string_view> keys = {"/a", "/b", "/a"};
  EXPECT_FALSE(build_perfect_hash(keys).has_value());
}

}  // namespace
}  // namespace korvel::manifest
