#pragma once
// Hexadecimal digits, read and written: the one place the URL parser, percent-encoding and the
// digest's text form take them from.

#include <cstdint>
#include <string>

namespace korvel::net {

enum class HexCase { Lower, Upper };

// The value of one hexadecimal digit of either case, or -1 for any other character (`int`, so
// that a parser's end-of-input value -1 is no digit either).
constexpr int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digit of a value below 16.
constexpr char hex_digit(unsigned value, HexCase letters) {
  constexpr char kLower[] = "0123456789abcdef";
  constexpr char kUpper[] = "0123456789ABCDEF";
  return (letters == HexCase::Lower ? kLower : kUpper)[value & 0xF];
}

// Appends the byte as two digits, the high one first.
inline void append_hex_byte(std::string& out, std::uint8_t byte, HexCase letters) {
  out += hex_digit(byte >> 4, letters);
  out += hex_digit(byte, letters);
}

}  // namespace korvel::net
