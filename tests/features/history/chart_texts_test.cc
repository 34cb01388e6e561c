/*
 * Checks the text the history charts build from localized strings: the line chart's readout for a
 * touched bucket, and the rank tile's status line and medal color. Every table case runs twice,
 * once with the English strings and once with the Chinese strings, both fetched once at the start.
 * Readouts are compared after joinReadout flattens their runs, so any change to wording, spacing
 * or separators in either language shows up here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/history/charts/line_chart_readout.h"
#include "app/features/history/charts/rank_tile.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using testing::localInstant;

TEST(LineChartReadoutTest, ReadsTheTouchedBucketInBothLanguages) {
  const auto en = appStringsFor("en");
  const auto zh = appStringsFor("zh");
  // Bucket labels hold line breaks around the dash, yet the expected readouts show them on one
  // line with spaces, so the readout flattens a multi-line label.
  const std::vector<ChartBucket> buckets = {{"3/2\n−\n3/8", 14, false, false},
                                            {"3/9\n−\n3/15", 5, false, true},
                                            {"3/16\n−\n3/22", 0, true, false}};
  const std::vector<double> averages = {2, 2.5, 0.4};
  struct Case {
    ReadoutHit hit;
    std::optional<std::vector<double>> averages;
    std::string en, zh;
  };
  // The third bucket, whose first flag is set, reads with no label at all. A missing average list,
  // or one too short for the hit index (one entry for index 1), leaves the average part out
  // instead of failing.
  const std::vector<Case> cases = {
      {{0, 14}, averages, "3/2 − 3/8  ·  🍅  14  ·  Daily avg 🍅 2", "3/2 − 3/8  ·  🍅  14  ·  日均🍅  2"},
      {{1, 5}, averages, "3/9 − 3/15  ·  🍅  5  ·  Daily avg 🍅 2.5", "3/9 − 3/15  ·  🍅  5  ·  日均🍅  2.5"},
      {{2, 0}, averages, "🍅  0  ·  Daily avg 🍅 0.4", "🍅  0  ·  日均🍅  0.4"},  // not a shown bucket
      {{1, 5}, std::nullopt, "3/9 − 3/15  ·  🍅  5", "3/9 − 3/15  ·  🍅  5"},
      {{1, 5}, std::vector<double>{1}, "3/9 − 3/15  ·  🍅  5", "3/9 − 3/15  ·  🍅  5"},  // too short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinReadout(lineChartReadout(*en, buckets, c.hit, c.averages)), c.en);
    EXPECT_EQ(joinReadout(lineChartReadout(*zh, buckets, c.hit, c.averages)), c.zh);
  }
  const auto runs = lineChartReadout(*en, buckets, ReadoutHit{0, 14}, averages);
  std::vector<bool> separators;
  for (const auto& run : runs) separators.push_back(run.separator);
  // The five runs are three text runs with separator runs between them: label, separator, count,
  // separator, average. The "  ·  " joints are therefore their own runs, not part of the text.
  EXPECT_EQ(separators, (std::vector<bool>{false, true, false, true, false}));
  // With no hit, the result is an empty run list.
  EXPECT_TRUE(lineChartReadout(*en, buckets, std::nullopt, averages).empty());
  // The identity joins the index and the value, with the value written to two decimals, so 2.5
  // becomes 2.50.
  EXPECT_EQ(readoutIdentity(ReadoutHit{3, 2.5}), "h-3-2.50");
}

TEST(RankTileTextTest, StatusLinesAndMedals) {
  const auto en = appStringsFor("en");
  const auto zh = appStringsFor("zh");
  RankRow open;
  open.rank = 1;
  open.createdAt = localInstant(2026, 3, 9, 8, 5);
  // done and doneWithoutTime start as copies of open, so all three share rank and creation time
  // and differ only in their completion fields.
  RankRow done = open;
  done.isCompleted = true;
  done.completedAt = localInstant(2026, 3, 11, 17, 40);
  RankRow doneWithoutTime = open;
  doneWithoutTime.isCompleted = true;
  struct Case {
    RankRow row;
    std::string en, zh;
  };
  const std::vector<Case> cases = {
      {open, "○ Open  ·  Added 3/9 08:05", "○ 未完成  ·  添加 3/9 08:05"},
      {done, "✓ Done  ·  Added 3/9 08:05  ·  Completed 3/11 17:40", "✓ 已完成  ·  添加 3/9 08:05  ·  完成 3/11 17:40"},
      {doneWithoutTime, "✓ Done  ·  Added 3/9 08:05", "✓ 已完成  ·  添加 3/9 08:05"},
  };
  for (const auto& c : cases) {
    // A completed row with no completedAt drops the whole "Completed" part instead of showing an
    // empty time.
    EXPECT_EQ(rankStatusLine(*en, ClockStyle{"en"}, c.row), c.en);
    EXPECT_EQ(rankStatusLine(*zh, ClockStyle{"zh"}, c.row), c.zh);
  }
  const Color hint(0xFF777777);
  // Ranks 1 to 3 each get a fixed color. Any other rank, here 4, falls back to the hint color
  // passed in.
  EXPECT_EQ(rankMedalColor(1, hint), Color(0xFFFFC107));
  EXPECT_EQ(rankMedalColor(2, hint), Color(0xFF9E9E9E));
  EXPECT_EQ(rankMedalColor(3, hint), Color(0xFF795548));
  EXPECT_EQ(rankMedalColor(4, hint), hint);
}

}  // namespace
}  // namespace kelvara
