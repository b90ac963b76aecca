#include "net/sha256.h"

#include <openssl/evp.h>

#include "net/hex.h"

namespace korvel::net {

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // An allocation or provider failure must not throw through a transfer callback: it leaves a
  // digest of all zero bytes, which no package can match.
  failed_ = !context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  if (failed_ || bytes.empty()) {
    return;
  }
  failed_ = EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1;
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (!failed_ && EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
    digest.fill(0);
  }
  failed_ = true;
  return digest;
}

std::string Sha256::finish_hex() { return to_lower_hex(finish()); }

std::string to_lower_hex(const Sha256Digest& digest) {
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) append_hex_byte(text, byte, HexCase::Lower);
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

}  // namespace korvel::net
