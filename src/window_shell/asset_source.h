#pragma once
// The content provider behind the content scheme: file bytes by absolute key ("/index.html").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::window_shell {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The unpacked bytes of `key`, or nothing (missing or damaged).
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  // Script hashes a content security policy would name for `key`.
  virtual std::vector<std::string> script_hashes(std::string_view key) const = 0;
  // How many bytes `key` is stored in, when the source knows without unpacking it; nothing for
  // a missing key or a source that cannot tell. Small answers are made on the calling thread.
  virtual std::optional<std::size_t> stored_size(std::string_view key) const {
    (void)key;
    return std::nullopt;
  }
  // One call at start-up, before the setup hook runs.
  virtual void setup() const {}
};

}  // namespace korvel::window_shell
