// korvel_acl_gen: permission files + capability -> constant tables of the catalogue and the
// resolved capability. Usage:
//   korvel_acl_gen --capability <file> --output <file.cc> <permission file>...
// Any fault in the data fails the build with the file and the reason.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "emit.h"
#include "read_files.h"
#include "resolve.h"

namespace {

struct Arguments {
  std::filesystem::path capability;
  std::filesystem::path output;
  std::vector<std::filesystem::path> permission_files;
};

bool parse_arguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--capability" || arg == "--output") && i + 1 < argc) {
      (arg == "--capability" ? args.capability : args.output) = argv[++i];
    } else {
      args.permission_files.emplace_back(arg);
    }
  }
  return !args.capability.empty() && !args.output.empty() && !args.permission_files.empty();
}

// Rewrites the output only when it changes, so an unrelated data edit rebuilds nothing.
void write_if_changed(const std::filesystem::path& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::stringstream current;
  current << old.rdbuf();
  if (old && current.str() == text) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvel::tools::acl_gen;
  Arguments args;
  if (!parse_arguments(argc, argv, args)) {
    std::cerr
        << "usage: korvel_acl_gen --capability <file> --output <file.cc> <permission file>...\n";
    return 2;
  }
  try {
    CatalogueDef catalogue = read_catalogue(args.permission_files);
    check_references(catalogue);
    ResolvedCapability resolved = resolve_capability(catalogue, read_capability(args.capability));
    std::ostringstream text;
    emit_records(text, catalogue, resolved);
    write_if_changed(args.output, text.str());
  } catch (const std::exception& e) {
    std::cerr << "korvel_acl_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
