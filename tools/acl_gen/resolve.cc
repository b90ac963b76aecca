/*
 * Checks that each set member in the catalogue names something that exists, and expands a
 * capability's permission names into the command keys they allow. Expansion recurses through sets,
 * resolving bare member names against the manifest that holds the set, and gathers keys in a
 * std::set so repeats merge. A name met again while it is still being expanded throws, as do
 * unknown manifests, unknown permissions and deny permissions.
 */
#include "resolve.h"

#include <set>
#include <stdexcept>
#include <string_view>

namespace korvel::tools::acl_gen {
namespace {

struct Reference {
  std::string manifest;
  std::string identifier;
};

// Inside a manifest a bare identifier is its own; "core:window:allow-close" splits at the last
// colon. The capability's bare names belong to the application's own manifest.
Reference split(std::string_view name, std::string_view home) {
  // Splitting at the last colon lets manifest keys contain colons: "core:window:allow-close" gives
  // manifest "core:window" and identifier "allow-close".
  auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return {std::string(home), std::string(name)};
  return {std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

std::string command_key(const ManifestDef& manifest, const std::string& command) {
  // Family "fs" with command "read" gives "plugin:fs|read"; without a family the command name is
  // the key unchanged.
  return manifest.family ? "plugin:" + *manifest.family + "|" + command : command;
}

class Expander {
 public:
  explicit Expander(const CatalogueDef& catalogue) : catalogue_(catalogue) {}

  void expand(std::string_view name, std::string_view home, std::set<std::string>& keys) {
    Reference ref = split(name, home);
    std::string full = ref.manifest + ":" + ref.identifier;
    auto manifest = catalogue_.find(ref.manifest);
    if (manifest == catalogue_.end()) throw std::runtime_error("no manifest for \"" + full + "\"");
    // open_ holds only the names on the current recursion path, so reaching one set through two
    // different parents is allowed, while a set that reaches itself throws.
    if (!open_.insert(full).second) throw std::runtime_error("\"" + full + "\" contains itself");
    // A set shadows a permission with the same identifier in that manifest.
    if (const SetDef* set = find_set(manifest->second, ref.identifier)) {
      // Members are resolved against the set's manifest, not the capability's, so their bare names
      // stay in that manifest.
      for (const std::string& member : set->members) expand(member, ref.manifest, keys);
    } else {
      add_permission(manifest->second, ref.identifier, full, keys);
    }
    // Erasing on return is what lets a later sibling expand the same name again.
    open_.erase(full);
  }

 private:
  static const SetDef* find_set(const ManifestDef& manifest, const std::string& id) {
    // "default" is looked up in default_set, never in the sets map.
    if (id == "default") return manifest.default_set ? &*manifest.default_set : nullptr;
    auto it = manifest.sets.find(id);
    return it == manifest.sets.end() ? nullptr : &it->second;
  }

  static void add_permission(const ManifestDef& manifest, const std::string& id,
                             const std::string& full, std::set<std::string>& keys) {
    auto it = manifest.permissions.find(id);
    if (it == manifest.permissions.end())
      throw std::runtime_error("no permission \"" + full + "\"");
    // The grant table carries no denials; a deny in the capability would be silently lost.
    if (!it->second.deny.empty()) {
      throw std::runtime_error("the capability may not name the deny permission \"" + full + "\"");
    }
    for (const std::string& command : it->second.allow) keys.insert(command_key(manifest, command));
  }

  const CatalogueDef& catalogue_;
  std::set<std::string> open_;
};

void check_set(const CatalogueDef& catalogue, const ManifestDef& manifest, const SetDef& set) {
  for (const std::string& member : set.members) {
    Reference ref = split(member, manifest.key);
    auto target = catalogue.find(ref.manifest);
    // Only existence is checked here; cycles and deny permissions inside sets surface only when
    // resolve_capability expands them.
    bool found =
        target != catalogue.end() && (target->second.permissions.contains(ref.identifier) ||
                                      target->second.sets.contains(ref.identifier) ||
                                      (ref.identifier == "default" && target->second.default_set));
    if (!found) {
      throw std::runtime_error("set \"" + manifest.key + ":" + set.identifier +
                               "\" names the unknown \"" + member + "\"");
    }
  }
}

}  // namespace

void check_references(const CatalogueDef& catalogue) {
  for (const auto& [key, manifest] : catalogue) {
    if (manifest.default_set) check_set(catalogue, manifest, *manifest.default_set);
    for (const auto& [id, set] : manifest.sets) check_set(catalogue, manifest, set);
  }
}

ResolvedCapability resolve_capability(const CatalogueDef& catalogue, CapabilityDef capability) {
  Expander expander(catalogue);
  std::set<std::string> keys;
  for (const std::string& name : capability.permissions)
    expander.expand(name, kAppManifestKey, keys);
  // Keys come out sorted and free of duplicates because they were collected in a std::set.
  return {std::move(capability), {keys.begin(), keys.end()}};
}

}  // namespace korvel::tools::acl_gen
