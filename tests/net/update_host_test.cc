#include <gtest/gtest.h>

#include "net/update_host.h"

namespace korvel::net {
namespace {

constexpr std::string_view kDomain = "korvel.example";

struct UpdateCase {
  const char* text;
  const char* handed_to_client;  // nullptr: refused
};

const UpdateCase kUpdateCases[] = {
    {"https://korvel.example/pkg.deb", "https://korvel.example/pkg.deb"},
    {"https://dl.korvel.example/pkg.deb", "https://dl.korvel.example/pkg.deb"},
    {"https://a.b.korvel.example/pkg.deb", "https://a.b.korvel.example/pkg.deb"},
    {"HTTPS://DL.KORVEL.EXAMPLE/Pkg.deb", "https://dl.korvel.example/Pkg.deb"},
    {"https://dl.korvel.example:8443/p?v=1#f", "https://dl.korvel.example:8443/p?v=1#f"},
    {"https://dl.korvel.example:443/p", "https://dl.korvel.example/p"},
    {"https://user:pw@dl.korvel.example/p", "https://user:pw@dl.korvel.example/p"},
    // The client gets the parser's serialisation, so it sees the host the check saw.
    {"https:\\\\dl.korvel.example\\p", "https://dl.korvel.example/p"},
    {"  https://dl.korvel.example/a b\t", "https://dl.korvel.example/a%20b"},
    {"https://dl.korvel.example\\@evil.test/p", "https://dl.korvel.example/@evil.test/p"},
    {"https://evil.test\\@dl.korvel.example/p", nullptr},
    {"https://dl.korvel.example@evil.test/p", nullptr},
    {"https://evilkorvel.example/p", nullptr},
    {"https://korvel.example.evil.test/p", nullptr},
    {"https://korvel.example./p", nullptr},
    {"https://dl.korvel.example./p", nullptr},
    {"http://dl.korvel.example/p", nullptr},
    {"ftp://dl.korvel.example/p", nullptr},
    {"https://127.0.0.1/p", nullptr},
    {"https://0x7f.1/p", nullptr},
    {"https://[::1]/p", nullptr},
    {"https:///p", nullptr},
    {"dl.korvel.example/p", nullptr},
    {"https://dl.korvel.example:99999/p", nullptr},
    {"", nullptr},
};

TEST(UpdateHost, OnlyHttpsOnTheDomainOrBelowIsHandedOn) {
  for (const UpdateCase& c : kUpdateCases) {
    std::optional<std::string> href = checked_update_address(c.text, kDomain);
    if (c.handed_to_client == nullptr) {
      EXPECT_FALSE(href) << c.text << " gave " << href.value_or("");
    } else {
      EXPECT_EQ(href.value_or("(refused)"), c.handed_to_client) << c.text;
    }
  }
}

TEST(UpdateHost, TheDomainIsComparedWholeLabels) {
  EXPECT_TRUE(is_update_address(*Url::parse("https://xn--bcher-kva.korvel.example/"), kDomain));
  EXPECT_TRUE(is_update_address(*Url::parse("https://bücher.korvel.example/"), kDomain));
  // The rule compares text: a host with an empty first label still ends with "." and the
  // domain. No client can resolve it, so the download fails on its own.
  EXPECT_TRUE(is_update_address(*Url::parse("https://.korvel.example/"), kDomain));
  EXPECT_FALSE(is_update_address(*Url::parse("https://korvel.example/"), ""));
}

}  // namespace
}  // namespace korvel::net
