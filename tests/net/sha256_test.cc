#include "net/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::net {
namespace {

struct Vector {
  std::string message;
  const char* digest;
};

// FIPS 180-4 examples and the NIST short and long message vectors.
std::vector<Vector> vectors() {
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Sha256Incremental, MatchesTheStandardVectorsWhateverTheFeedSizes) {
  for (const Vector& v : vectors()) {
    SCOPED_TRACE(v.message.substr(0, 20));
    EXPECT_EQ(sha256_hex(v.message), v.digest);
    // Pieces that straddle the 64-byte block boundary in every way.
    for (const std::size_t piece : {1u, 63u, 64u, 65u, 16384u}) {
      Sha256 hash;
      for (std::size_t at = 0; at < v.message.size(); at += piece) {
        hash.update(std::string_view(v.message).substr(at, piece));
      }
      EXPECT_EQ(hash.finish_hex(), v.digest) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace korvel::net
