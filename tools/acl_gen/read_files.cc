/*
 * Reads permission files into a catalogue keyed by manifest, and a capability file into a
 * CapabilityDef, rejecting any unexpected shape. Every fault throws runtime_error with the file
 * path and the reason, so the first bad field stops the run. For each manifest, read_manifest
 * checks the top-level fields, then adds generated allow/deny pairs, then explicit permissions,
 * then sets. That order matters because duplicate and clash checks only see what was added before
 * them.
 */
#include "read_files.h"

#include <fstream>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel::tools::acl_gen {
namespace {

using nlohmann::json;

// noreturn lets callers use fail where a value would otherwise be returned, as in text.
[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
  throw std::runtime_error(file.string() + ": " + what);
}

// Parsing without exceptions marks bad JSON as discarded, so it can be reported with the file
// name.
json load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) fail(file, "cannot be read");
  json value = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) fail(file, "is not valid JSON");
  if (!value.is_object()) fail(file, "must hold a JSON object");
  return value;
}

// A misspelt field would otherwise be ignored silently and change what a page may call.
void only_fields(const std::filesystem::path& file, const json& object,
                 std::initializer_list<std::string_view> known) {
  for (const auto& [name, value] : object.items()) {
    bool listed = false;
    for (std::string_view k : known) listed = listed || k == name;
    if (!listed) fail(file, "unknown field \"" + name + "\"");
  }
}

// A missing field, a non-string value and an empty string all give the same message.
std::string text(const std::filesystem::path& file, const json& object, const char* field) {
  auto it = object.find(field);
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
    fail(file, std::string("field \"") + field + "\" must be a non-empty string");
  }
  return it->get<std::string>();
}

// An absent field yields an empty list, and so does an empty array. A present field must be an
// array of non-empty strings.
std::vector<std::string> texts(const std::filesystem::path& file, const json& object,
                               const char* field) {
  std::vector<std::string> out;
  auto it = object.find(field);
  if (it == object.end()) return out;
  if (!it->is_array()) fail(file, std::string("field \"") + field + "\" must be a list");
  for (const json& item : *it) {
    if (!item.is_string() || item.get<std::string>().empty()) {
      fail(file, std::string("field \"") + field + "\" must hold non-empty strings");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Only lowercase letters, digits and underscores, with no underscore at either end.
// "start_dragging" passes, while "_x", "x_" and "Start" fail.
bool is_command_name(std::string_view name) {
  if (name.empty() || name.front() == '_' || name.back() == '_') return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// "start_dragging" -> "start-dragging".
std::string dashed(std::string name) {
  for (char& c : name) c = c == '_' ? '-' : c;
  return name;
}

void add_permission(const std::filesystem::path& file, ManifestDef& manifest, PermissionDef p) {
  // The identifier is copied first because p is moved into the map and cannot be read for the
  // message afterwards.
  std::string id = p.identifier;
  if (!manifest.permissions.emplace(id, std::move(p)).second) {
    fail(file, "permission \"" + id + "\" is defined twice");
  }
}

// Each command of a window-shell family gets the pair allow-<name> / deny-<name>.
void add_command_pairs(const std::filesystem::path& file, ManifestDef& manifest,
                       const std::vector<std::string>& commands) {
  // With no commands, a missing family is allowed.
  if (!commands.empty() && !manifest.family) fail(file, "\"commands\" needs a \"family\"");
  for (const std::string& command : commands) {
    if (!is_command_name(command)) fail(file, "\"" + command + "\" is not a command name");
    // "start_dragging" yields allow-start-dragging, which allows start_dragging. An explicit
    // permission with that identifier later fails as a duplicate.
    add_permission(file, manifest, {"allow-" + dashed(command), {command}, {}});
    add_permission(file, manifest, {"deny-" + dashed(command), {}, {command}});
  }
}

void add_explicit_permissions(const std::filesystem::path& file, ManifestDef& manifest,
                              const json& object) {
  auto it = object.find("permissions");
  if (it == object.end()) return;
  if (!it->is_array()) fail(file, "\"permissions\" must be a list");
  for (const json& entry : *it) {
    if (!entry.is_object()) fail(file, "each permission must be an object");
    only_fields(file, entry, {"identifier", "allow", "deny"});
    PermissionDef p{text(file, entry, "identifier"), texts(file, entry, "allow"),
                    texts(file, entry, "deny")};
    // Exactly one of the two lists must be non-empty; both empty or both filled fails.
    if (p.allow.empty() == p.deny.empty()) {
      fail(file, "permission \"" + p.identifier + "\" must either allow or deny commands");
    }
    add_permission(file, manifest, std::move(p));
  }
}

void add_sets(const std::filesystem::path& file, ManifestDef& manifest, const json& object) {
  // Even an empty "default" list creates the default set, and texts fails if it is not a list.
  if (object.contains("default")) {
    manifest.default_set = SetDef{"default", "", texts(file, object, "default")};
  }
  auto it = object.find("sets");
  if (it == object.end()) return;
  if (!it->is_array()) fail(file, "\"sets\" must be a list");
  for (const json& entry : *it) {
    if (!entry.is_object()) fail(file, "each set must be an object");
    only_fields(file, entry, {"identifier", "description", "permissions"});
    SetDef set{text(file, entry, "identifier"), entry.value("description", std::string()),
               texts(file, entry, "permissions")};
    if (set.identifier == "default") fail(file, "the default set is written as \"default\"");
    std::string id = set.identifier;
    // Because permissions are added before sets, a set whose identifier names a permission is
    // caught here. A set repeating another set's identifier fails through emplace.
    if (manifest.permissions.contains(id) || !manifest.sets.emplace(id, std::move(set)).second) {
      fail(file, "set \"" + id + "\" clashes with another identifier");
    }
  }
}

ManifestDef read_manifest(const std::filesystem::path& file) {
  json object = load(file);
  only_fields(file, object, {"manifest", "family", "commands", "permissions", "default", "sets"});
  ManifestDef manifest;
  manifest.key = text(file, object, "manifest");
  // A present family must be a non-empty string.
  if (object.contains("family")) manifest.family = text(file, object, "family");
  add_command_pairs(file, manifest, texts(file, object, "commands"));
  add_explicit_permissions(file, manifest, object);
  add_sets(file, manifest, object);
  return manifest;
}

}  // namespace

CatalogueDef read_catalogue(const std::vector<std::filesystem::path>& permission_files) {
  CatalogueDef catalogue;
  for (const auto& file : permission_files) {
    ManifestDef manifest = read_manifest(file);
    std::string key = manifest.key;
    // Keys must be unique across files, and the error names the later file that repeats one.
    if (!catalogue.emplace(key, std::move(manifest)).second) {
      fail(file, "manifest \"" + key + "\" is defined by another file too");
    }
  }
  return catalogue;
}

CapabilityDef read_capability(const std::filesystem::path& file) {
  json object = load(file);
  only_fields(
      file, object,
      {"identifier", "description", "windows", "webviews", "local", "remote", "permissions"});
  CapabilityDef cap;
  cap.identifier = text(file, object, "identifier");
  cap.description = object.value("description", std::string());
  // Unlike description, local is required and must be a JSON boolean.
  if (!object.contains("local") || !object["local"].is_boolean()) {
    fail(file, "field \"local\" must be true or false");
  }
  cap.local = object["local"].get<bool>();
  cap.windows = texts(file, object, "windows");
  cap.webviews = texts(file, object, "webviews");
  cap.remote = texts(file, object, "remote");
  cap.permissions = texts(file, object, "permissions");
  // Remote may be empty, but the capability needs at least one window or web view and at least one
  // permission.
  if (cap.windows.empty() && cap.webviews.empty()) fail(file, "names no window and no web view");
  if (cap.permissions.empty()) fail(file, "names no permission");
  return cap;
}

}  // namespace korvel::tools::acl_gen
