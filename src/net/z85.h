#pragma once
// Z85, the ZeroMQ base-85 encoding (ZeroMQ RFC 32): four bytes become five printable characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvel::net {

// Encodes `bytes`, whose length must be a multiple of 4; nothing otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace korvel::net
