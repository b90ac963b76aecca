#include "window_shell/bus_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace korvel::window_shell {
namespace {

constexpr std::string_view kNamespace = "com.korvel";

// The grammar of a bus name that is not a unique connection name.
bool is_valid_bus_name(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  int elements = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(name.find('.', start), name.size());
    if (end == start) return false;
    if (name[start] >= '0' && name[start] <= '9') return false;
    for (std::size_t i = start; i < end; ++i) {
      const char c = name[i];
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    }
    ++elements;
    if (end == name.size()) break;
    start = end + 1;
  }
  return elements >= 2;
}

TEST(BusName, IdsThatOnceMetGetNamesOfTheirOwn) {
  struct Case {
    std::string app_id;
    std::string name;
  };
  const Case cases[] = {
      {"com.korvel.desktop", "com.korvel.desktop"},  // an ordinary id keeps its name
      {"desktop", "com.korvel._.desktop"},
      {"com.korvel..desktop", "com.korvel._2Edesktop"},
      {".com.korvel.desktop", "_2Ecom.korvel.desktop"},
      {"com.korvel.desktop.", "com.korvel.desktop_2E"},
      {"com.korvel.desk+top", "com.korvel.desk_2Btop"},
      {"com.korvel.desk_top", "com.korvel.desk_5Ftop"},
      {"com.korvel.desk-top", "com.korvel.desk-top"},
      {"org.2fa.app", "org._32fa.app"},
      {"org._32fa.app", "org._5F32fa.app"},
      {"com.korvel.\xAB"
       "C",
       "com.korvel._ABC"},
      {"ABC", "com.korvel._.ABC"},
      {"数", "com.korvel._._E6_95_B0"},
      {"", "com.korvel._"},
      {"_", "com.korvel._._5F"},
  };
  std::map<std::string, std::string> owners;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_id);
    const std::string name = bus_name_for(c.app_id, kNamespace);
    EXPECT_EQ(name, c.name);
    EXPECT_TRUE(is_valid_bus_name(name));
    const auto [owner, fresh] = owners.emplace(name, c.app_id);
    EXPECT_TRUE(fresh) << "shared with " << owner->second;
  }
}

// Every id of up to five bytes over the characters that need a decision gets a valid name that
// no other of them gets; the namespace is made of the same characters, so that names placed
// under it meet the names of ids that start like it.
TEST(BusName, EveryShortIdGetsAValidNameOfItsOwn) {
  constexpr std::string_view kShortNamespace = "a.a";
  constexpr std::string_view kAlphabet = "a1._+-";
  std::vector<std::string> ids{""};
  for (std::size_t length = 1, first = 0; length <= 5; ++length) {
    const std::size_t end = ids.size();
    for (std::size_t i = first; i < end; ++i) {
      for (char c : kAlphabet) ids.push_back(ids[i] + c);
    }
    first = end;
  }
  std::map<std::string, std::string> owners;
  for (const std::string& id : ids) {
    const std::string name = bus_name_for(id, kShortNamespace);
    ASSERT_TRUE(is_valid_bus_name(name)) << id << " -> " << name;
    const auto [owner, fresh] = owners.emplace(name, id);
    ASSERT_TRUE(fresh) << '"' << id << "\" and \"" << owner->second << "\" share " << name;
  }
}

}  // namespace
}  // namespace korvel::window_shell
