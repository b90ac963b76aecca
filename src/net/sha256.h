#pragma once
// SHA-256 (FIPS 180-4) fed piece by piece, so a large body is hashed as it streams past and
// never has to be held or read back.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace korvel::net {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // Ends the computation; further updates are ignored until the object is replaced.
  Sha256Digest finish();
  // finish(), as 64 lower-case hexadecimal characters.
  std::string finish_hex();

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
  bool failed_ = false;
};

std::string to_lower_hex(const Sha256Digest& digest);
std::string sha256_hex(std::string_view bytes);

}  // namespace korvel::net
