/*
 * Tests name-based version 5 UUIDs against one fixed expected value and random version 4 UUIDs for
 * their lowercase form and uniqueness.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "app/base/uuid.h"

namespace kelvara {
namespace {

TEST(Uuid, Version5MatchesTheKnownValue) {
  EXPECT_EQ(uuidV5(kUuidNamespaceUrl, "series-1|2025-03-14T00:00:00.000Z"),
            "41f0eeee-82a8-5342-ba70-5e439924b229");
  // The same namespace and name always yield the same id.
  EXPECT_EQ(uuidV5(kUuidNamespaceUrl, "a"), uuidV5(kUuidNamespaceUrl, "a"));
  // The namespace must itself parse as a UUID.
  EXPECT_THROW(uuidV5("not-a-uuid", "a"), std::invalid_argument);
}

TEST(Uuid, Version4IsRandomAndWellFormed) {
  // The pattern fixes the version digit at 4 and the variant digit to 8, 9, a or b.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto id = uuidV4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  // All 100 ids must be distinct.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace kelvara
