/*
 * Checks the two plain forms of a tagged title: a prefixed string for top-level items, and runs of
 * "#tag " pieces in the given order followed by the title.
 */
#include <gtest/gtest.h>

#include "app/core/tagged_title.h"

namespace kelvara {
namespace {

TEST(TaggedTitle, PlainPutsTagsInFrontOfTopLevelTitlesOnly) {
  EXPECT_EQ(tagPrefixedPlain(false, {"work", "home"}, "Call mum"), "#work #home Call mum");
  EXPECT_EQ(tagPrefixedPlain(false, {"work", "urgent"}, "Report"), "#work #urgent Report");
  EXPECT_EQ(tagPrefixedPlain(false, {}, "Report"), "Report");
  // With the first argument true the tags are dropped and only the title remains.
  EXPECT_EQ(tagPrefixedPlain(true, {"work"}, "Sub"), "Sub");
}

TEST(TaggedTitle, RunsKeepTagOrderWithABlankAfterEveryTag) {
  const auto runs = tagPrefixedTitleRuns({"b", "a"}, "Title");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "#b ");
  EXPECT_TRUE(runs[0].isTag);
  EXPECT_EQ(runs[1].text, "#a ");
  EXPECT_EQ(runs[2].text, "Title");
  EXPECT_FALSE(runs[2].isTag);
  const auto plain = tagPrefixedTitleRuns({}, "Only");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].isTag);
}

}  // namespace
}  // namespace kelvara
