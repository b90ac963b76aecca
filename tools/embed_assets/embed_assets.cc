// Build step: turns the web client's build output folder into the program's embedded asset table.
//
//   embed_assets <dist folder> <generated .cc> <stored bodies file>
//
// Every file becomes an entry under "/" + its relative path, compressed with Brotli at the
// highest quality; equal files share one stored body. The stored bodies are written to one file
// that the generated source pulls in with the assembler's .incbin, so the compiler never sees a
// multi-megabyte array literal. Before writing anything the tool reads every entry back through
// the same lookup the program uses.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include "manifest/embedded_asset_table.h"

namespace fs = std::filesystem;
using korvel::manifest::AssetEntry;
using korvel::manifest::AssetTableData;
using korvel::manifest::BuiltPerfectHash;
using korvel::manifest::EmbeddedAssetTable;

namespace {

struct SourceFile {
  std::string key;
  std::string bytes;
};

struct StoredTable {
  std::vector<SourceFile> files;           // sorted by key
  std::vector<AssetEntry> entries;         // in input order; keys point into `files`
  std::string blob;                        // every distinct stored body, back to back
  std::vector<std::string> script_hashes;  // sorted
  BuiltPerfectHash index;
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::vector<SourceFile>> read_tree(const fs::path& root) {
  std::vector<SourceFile> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    auto bytes = read_file(it->path());
    if (!bytes) {
      std::cerr << "embed_assets: cannot read " << it->path() << "\n";
      return std::nullopt;
    }
    files.push_back({"/" + fs::relative(it->path(), root).generic_string(), std::move(*bytes)});
  }
  if (error) {
    std::cerr << "embed_assets: cannot list " << root << ": " << error.message() << "\n";
    return std::nullopt;
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

std::optional<std::string> compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// "'sha256-" + standard Base64 of the digest + "'": the form a content security policy names.
std::string script_hash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<StoredTable> store(std::vector<SourceFile> files) {
  StoredTable table;
  table.files = std::move(files);
  std::map<std::string_view, AssetEntry> body_of_bytes;  // equal files share one body
  for (const SourceFile& file : table.files) {
    auto [it, fresh] = body_of_bytes.try_emplace(file.bytes);
    if (fresh) {
      auto body = compress(file.bytes);
      if (!body) return std::nullopt;
      it->second = {{}, table.blob.size(), body->size()};
      table.blob += *body;
    }
    table.entries.push_back({file.key, it->second.body_offset, it->second.body_size});
    if (ends_with(file.key, ".js")) table.script_hashes.push_back(script_hash(file.bytes));
  }
  std::sort(table.script_hashes.begin(), table.script_hashes.end());
  std::vector<std::string_view> keys;
  for (const SourceFile& file : table.files) keys.push_back(file.key);
  auto index = korvel::manifest::build_perfect_hash(keys);
  if (!index) return std::nullopt;
  table.index = std::move(*index);
  return table;
}

std::vector<AssetEntry> entries_in_slot_order(const StoredTable& table) {
  std::vector<AssetEntry> slots(table.entries.size());
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    slots[table.index.slot_of_key[i]] = table.entries[i];
  }
  return slots;
}

// Reads every file back through the program's own lookup before anything is written.
bool verify(const StoredTable& table) {
  const std::vector<AssetEntry> slots = entries_in_slot_order(table);
  AssetTableData data;
  data.index = {table.index.hash_key, table.index.pairs};
  data.entries = slots;
  data.blob = {reinterpret_cast<const std::uint8_t*>(table.blob.data()), table.blob.size()};
  const EmbeddedAssetTable lookup(data);
  for (const SourceFile& file : table.files) {
    if (lookup.get(file.key) != file.bytes) {
      std::cerr << "embed_assets: " << file.key << " does not read back\n";
      return false;
    }
  }
  return true;
}

// A C++ string literal holding exactly `text`; octal escapes cannot run into the next character.
std::string literal(std::string_view text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out << c;
    } else {
      const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                            static_cast<char>('0' + ((c >> 3) & 7)),
                            static_cast<char>('0' + (c & 7)), '\0'};
      out << octal;
    }
  }
  out << '"';
  return out.str();
}

std::string view_of(std::string_view text) {
  return "std::string_view(" + literal(text) + ", " + std::to_string(text.size()) + ")";
}

std::string assembly(const fs::path& blob_path) {
  return "\t.pushsection .rodata.korvel_embedded_assets,\"a\",@progbits\n"
         "\t.balign 16\n"
         "\t.globl korvel_embedded_asset_blob\n"
         "\t.hidden korvel_embedded_asset_blob\n"
         "\t.type korvel_embedded_asset_blob, @object\n"
         "korvel_embedded_asset_blob:\n"
         "\t.incbin \"" +
         blob_path.string() +
         "\"\n"
         "\t.byte 0\n"  // keeps the symbol inside its section when there is no body at all
         "\t.size korvel_embedded_asset_blob, . - korvel_embedded_asset_blob\n"
         "\t.popsection\n";
}

void write_arrays(std::ostream& out, const StoredTable& table) {
  out << "constexpr std::uint64_t kHashKey = " << table.index.hash_key << "ULL;\n";
  if (!table.index.pairs.empty()) {
    out << "constexpr DisplacementPair kPairs[] = {\n";
    for (const auto& pair : table.index.pairs) {
      out << "    {" << pair.first << "u, " << pair.second << "u},\n";
    }
    out << "};\nconstexpr AssetEntry kEntries[] = {\n";
    for (const AssetEntry& entry : entries_in_slot_order(table)) {
      out << "    {" << view_of(entry.key) << ", " << entry.body_offset << ", " << entry.body_size
          << "},\n";
    }
    out << "};\n";
  }
  if (!table.script_hashes.empty()) {
    out << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& hash : table.script_hashes) out << "    " << view_of(hash) << ",\n";
    out << "};\n";
  }
  out << "constexpr std::size_t kBlobSize = " << table.blob.size() << ";\n";
}

std::string source_text(const StoredTable& table, const fs::path& blob_path) {
  const bool has_entries = !table.index.pairs.empty();
  std::ostringstream out;
  out << "// Generated by tools/embed_assets from the web client's build output. Do not edit.\n"
         "#include <cstdint>\n#include <string_view>\n\n"
         "#include \"manifest/embedded_asset_table.h\"\n\n"
         "extern \"C\" const std::uint8_t korvel_embedded_asset_blob[];\n\nasm("
      << literal(assembly(blob_path)) << ");\n\nnamespace korvel::manifest {\nnamespace {\n\n";
  write_arrays(out, table);
  out << "\n}  // namespace\n\n"
         "const EmbeddedAssetTable& embedded_asset_table() {\n"
         "  static const EmbeddedAssetTable table(AssetTableData{\n"
         "      .index = {kHashKey, "
      << (has_entries ? "kPairs" : "{}")
      << "},\n"
         "      .entries = "
      << (has_entries ? "kEntries" : "{}")
      << ",\n"
         "      .blob = {korvel_embedded_asset_blob, kBlobSize},\n"
         "      .script_hashes = "
      << (table.script_hashes.empty() ? "{}" : "kScriptHashes")
      << ",\n"
         "      .inline_index = {},\n"
         "      .inline_scripts = {},\n"
         "  });\n"
         "  return table;\n"
         "}\n\n"
         "}  // namespace korvel::manifest\n";
  return out.str();
}

bool write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_assets <dist folder> <generated .cc> <stored bodies file>\n";
    return 2;
  }
  auto files = read_tree(argv[1]);
  if (!files) return 1;
  auto table = store(std::move(*files));
  if (!table) {
    std::cerr << "embed_assets: compression or the perfect-hash search failed\n";
    return 1;
  }
  if (!verify(*table)) return 1;
  const fs::path blob_path = fs::absolute(argv[3]);
  if (!write_file(blob_path, table->blob) || !write_file(argv[2], source_text(*table, blob_path))) {
    std::cerr << "embed_assets: cannot write the output\n";
    return 1;
  }
  std::cout << "embed_assets: " << table->files.size() << " files, " << table->blob.size()
            << " bytes stored\n";
  return 0;
}
