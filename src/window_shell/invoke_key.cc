/*
 * Draws the per-run invoke key from an entropy source passed in, so tests can supply their own in
 * place of getentropy, and compares a presented key with the expected one.
 */
#include "window_shell/invoke_key.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "net/z85.h"

namespace korvel::window_shell {

EntropySource system_entropy() {
  return [](void* buffer, std::size_t length) { return ::getentropy(buffer, length); };
}

Result<std::string> draw_invoke_key(const EntropySource& entropy) {
  std::array<std::uint8_t, 16> bytes{};
  // Any nonzero return fails the draw, and the message reads errno, so a custom source should set
  // errno when it fails.
  if (entropy(bytes.data(), bytes.size()) != 0) {
    return make_error(std::string("failed to draw the invoke key from the entropy source: ") +
                      std::strerror(errno));
  }
  return *net::z85_encode(bytes);
}

bool invoke_key_matches(const std::string& expected, const std::string& given) {
  // Only a length mismatch returns early. For equal lengths every byte is XORed and ORed into one
  // accumulator, so any differing bit leaves it nonzero.
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace korvel::window_shell
