/*
 * Covers OpenNotifications, a store of notification records keyed by id and bounded in size, and
 * escape_body_markup. Adding an existing id replaces its entry and makes it the newest. Adding
 * past capacity forgets the oldest entry. take removes an entry and returns it, freeing room for
 * the next add.
 */
#include <gtest/gtest.h>

#include "window_shell/notification_markup.h"
#include "window_shell/open_notifications.h"

namespace korvel::window_shell {
namespace {

NotificationRecord record(std::int32_t id, std::string link = "/x") {
  // The one extra field, "link", lets a test tell a replacement apart from the entry it replaced.
  return NotificationRecord{id, {{"link", Json(std::move(link))}}};
}

TEST(OpenNotifications, PastItsCapacityTheOldestIsForgottenFirst) {
  OpenNotifications open;
  const std::uint32_t count = OpenNotifications::kDefaultCapacity + 50;
  // 50 adds past capacity forget ids 1 to 50 in turn, leaving 51 to `count`.
  for (std::uint32_t id = 1; id <= count; ++id) open.add(id, record(static_cast<int>(id)));
  EXPECT_EQ(open.size(), OpenNotifications::kDefaultCapacity);
  EXPECT_EQ(open.find(50), nullptr);
  ASSERT_NE(open.find(51), nullptr);
  EXPECT_EQ(open.find(51)->record.id, 51);
  ASSERT_NE(open.find(count), nullptr);
}

TEST(OpenNotifications, ATakenOrReplacedEntryLeavesRoomAndKeepsTheOthersInOrder) {
  OpenNotifications open(3);
  open.add(1, record(1));
  open.add(2, record(2));
  open.add(3, record(3));
  // A service reusing id 1 replaces it, and it counts as the newest now.
  open.add(1, record(10, "/again"));
  open.add(4, record(4));
  EXPECT_EQ(open.find(2), nullptr);
  ASSERT_NE(open.find(1), nullptr);
  EXPECT_EQ(open.find(1)->record.extra.at("link"), Json("/again"));

  open.find(3)->acted = true;
  const auto taken = open.take(3);
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(taken->acted);
  EXPECT_EQ(taken->record.id, 3);
  // take removes the entry, so taking 3 again yields nothing.
  EXPECT_FALSE(open.take(3).has_value()) << "a second close finds nothing";
  open.add(5, record(5));
  EXPECT_EQ(open.size(), 3u);
  // Adding 5 into the room left by taking 3 keeps size at 3 without forgetting 1 or 4.
  EXPECT_NE(open.find(1), nullptr) << "taking made room: nothing else was forgotten";
  EXPECT_NE(open.find(4), nullptr);
}

TEST(BodyMarkup, OnlyTheCharactersThatOpenMarkupOrEntitiesAreEscaped) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"库存<10 & 待处理", "库存&lt;10 &amp; 待处理"},
      {"<b>粗体</b>", "&lt;b&gt;粗体&lt;/b&gt;"},
      {"&amp; stays visible as typed", "&amp;amp; stays visible as typed"},
      {"\"quotes\" and 'apostrophes'\n", "\"quotes\" and 'apostrophes'\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_body_markup(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace korvel::window_shell
