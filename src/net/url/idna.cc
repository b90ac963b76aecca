// "domain to ASCII": UTS #46 processing through ICU, with the options the URL Standard asks for.

#include <unicode/uidna.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/url/host.h"
#include "net/url/idna_delta.h"

namespace korvel::net::url_detail {
namespace {

struct UidnaClose {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaClose>;

// CheckBidi and CheckJoiners on, Transitional_Processing off; UseSTD3ASCIIRules and
// VerifyDnsLength follow beStrict. CheckHyphens is off, which ICU has no option for: its hyphen
// errors are masked below instead.
const UIDNA* uts46(bool be_strict) {
  auto open = [](bool strict) {
    uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                       UIDNA_NONTRANSITIONAL_TO_UNICODE;
    if (strict) options |= UIDNA_USE_STD3_RULES;
    UErrorCode status = U_ZERO_ERROR;
    UidnaPtr idna(uidna_openUTS46(options, &status));
    if (U_FAILURE(status)) idna.reset();
    return idna;
  };
  // Opened once per process; ICU's UIDNA is immutable after opening and safe to share.
  static const UidnaPtr kLenient = open(false);
  static const UidnaPtr kStrict = open(true);
  return be_strict ? kStrict.get() : kLenient.get();
}

constexpr uint32_t kHyphenErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr uint32_t kDnsLengthErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

bool is_ascii(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr) return std::nullopt;
  std::string output(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                               output.data(), static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      output.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    uint32_t ignored = kHyphenErrors | (be_strict ? 0 : kDnsLengthErrors);
    if ((info.errors & ~ignored) != 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  // An ASCII domain is only lower-cased, Punycode labels included, even when they would not
  // decode: browsers accept such hosts and resolving them is the resolver's business.
  if (!is_ascii(domain) || be_strict) {
    std::optional<std::string> mapped =
        uts46_to_ascii(apply_newer_idna_mappings(domain), be_strict);
    if (!mapped) return std::nullopt;
    result = std::move(*mapped);
  } else {
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  }
  // "If result is the empty string, domain-invalid-code-point validation error, return failure."
  if (result.empty()) return std::nullopt;
  // "If result contains a forbidden domain code point, ... return failure."
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace korvel::net::url_detail
