// IPv4 hosts, including the number forms browsers have always accepted: "0x7f.1", "017.0.0.1",
// "2130706433".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/hex.h"
#include "net/url/host.h"

namespace korvel::net::url_detail {
namespace {

// Anything above 2^32 already fails every later test, so values saturate there instead of
// overflowing on long digit runs.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;

std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

int digit_value(char c, int radix) {
  const int value = hex_digit_value(c);
  return value < radix ? value : -1;
}

// The IPv4 number parser.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // "If input is the empty string, then return failure."
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // "If input is the empty string, then return (0, true)."
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // "If the last item in parts is the empty string: if parts's size is 1, return false;
  // remove the last item from parts."
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  // "If any but the last item in numbers is greater than 255, then return failure."
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // "If the last item in numbers is greater than or equal to 256^(5 − numbers's size), failure."
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output += '.';
  }
  return output;
}

}  // namespace korvel::net::url_detail
