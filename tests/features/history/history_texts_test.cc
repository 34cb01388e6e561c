/*
 * Checks the history view's localized period texts in English and Chinese against the fixed local
 * clock kNow. The tests cover period names, the range suffix shown beside a period, and the full
 * labels for periods and for single buckets. Buckets come from computePeriodBuckets, so the suffix
 * and bucket-label checks also pin which bucket each index holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/history/core/history_buckets.h"
#include "app/features/history/core/history_rows.h"
#include "app/features/history/core/history_texts.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using testing::localInstant;

// Each test loads both string tables afresh through appStringsFor.
struct Languages {
  std::shared_ptr<const AppLocalizations> en = appStringsFor("en");
  std::shared_ptr<const AppLocalizations> zh = appStringsFor("zh");
};

const Instant kNow = localInstant(2026, 3, 11, 14, 30);  // Wednesday of the week of 3/9

TEST(HistoryTextsTest, PeriodLabelsInBothLanguages) {
  Languages l;
  // The pairs follow the order of kRangeModes, and the loop indexes both with the same i.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Day", "日"}, {"Week", "周"}, {"Month", "月"}, {"Year", "年"}, {"All time", "全部"}, {"This period", "这段时间"}};
  for (size_t i = 0; i < kRangeModes.size(); ++i) {
    EXPECT_EQ(periodLabel(*l.en, kRangeModes[i]), expected[i].first);
    EXPECT_EQ(periodLabel(*l.zh, kRangeModes[i]), expected[i].second);
  }
}

TEST(HistoryTextsTest, RangeSuffixFollowsTheLock) {
  Languages l;
  struct Case {
    RangeMode mode;
    std::optional<std::string> en, zh;
  };
  const std::vector<Case> unlocked = {
      {RangeMode::day, "3/11", "3/11"},
      {RangeMode::week, "3/9-Today", "3/9-今天"},
      {RangeMode::month, "3/1-Today", "3/1-今天"},
      {RangeMode::year, "1/1-Today", "1/1-今天"},
      {RangeMode::all, std::nullopt, std::nullopt},
      {RangeMode::custom, std::nullopt, std::nullopt},
  };
  // With no bucket passed, day shows only its date, week, month and year run from the period start
  // to "Today", and all and custom give no suffix.
  for (const auto& c : unlocked) {
    EXPECT_EQ(periodRangeSuffix(*l.en, c.mode, nullptr, kNow), c.en) << static_cast<int>(c.mode);
    EXPECT_EQ(periodRangeSuffix(*l.zh, c.mode, nullptr, kNow), c.zh) << static_cast<int>(c.mode);
  }
  // With a bucket passed, the suffix names that bucket. Day index 4 is 3/13 and index 0 is 3/9, so
  // day buckets start on the Monday of kNow's week.
  const auto days = computePeriodBuckets(RangeMode::day, std::nullopt, {}, kNow);
  EXPECT_EQ(periodRangeSuffix(*l.en, RangeMode::day, &days[4], kNow), "3/13");
  const auto weeks = computePeriodBuckets(RangeMode::week, std::nullopt, {}, kNow);
  EXPECT_EQ(periodRangeSuffix(*l.en, RangeMode::week, &weeks[1], kNow), "2/23-3/1");
  // Month index 10 gives "11月", so month buckets run from January of kNow's year.
  const auto months = computePeriodBuckets(RangeMode::month, std::nullopt, {}, kNow);
  EXPECT_EQ(periodRangeSuffix(*l.zh, RangeMode::month, &months[10], kNow), "11月");
  const CustomRange range{CustomGrain::day, DateTime::local(2026, 2, 27), DateTime::local(2026, 3, 2)};
  // Custom day buckets start at the range's first day: 2/27, 2/28, then 3/1 at index 2.
  const auto custom = computePeriodBuckets(RangeMode::custom, range, {}, kNow);
  EXPECT_EQ(periodRangeSuffix(*l.en, RangeMode::custom, &custom[2], kNow), "3/1");
}

TEST(HistoryTextsTest, DisplayLabelsInBothLanguages) {
  Languages l;
  struct Case {
    RangeMode mode;
    std::optional<CustomRange> range;
    std::string en, zh;
  };
  // A custom mode with no range falls back to the "This period" text. The English week label uses
  // an en dash and the Chinese label uses a hyphen.
  const std::vector<Case> cases = {
      {RangeMode::day, std::nullopt, "3/11/2026", "2026/3/11"},
      {RangeMode::week, std::nullopt, "Week (3/9 – 3/15)", "周（3/9 - 3/15）"},
      {RangeMode::month, std::nullopt, "March 2026", "2026年3月"},
      {RangeMode::year, std::nullopt, "2026", "2026年"},
      {RangeMode::all, std::nullopt, "All time", "全部"},
      {RangeMode::custom, std::nullopt, "This period", "这段时间"},
      {RangeMode::custom, CustomRange{CustomGrain::year, DateTime::local(2024, 1, 1), DateTime::local(2026, 1, 1)},
       "2024 → 2026", "2024 → 2026"},
      {RangeMode::custom, CustomRange{CustomGrain::month, DateTime::local(2025, 11, 1), DateTime::local(2026, 2, 1)},
       "2025/11 → 2026/2", "2025/11 → 2026/2"},
      {RangeMode::custom, CustomRange{CustomGrain::day, DateTime::local(2026, 2, 27), DateTime::local(2026, 3, 2)},
       "2/27/2026 → 3/2/2026", "2026/2/27 → 2026/3/2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(periodDisplayLabel(*l.en, c.mode, c.range, kNow), c.en);
    EXPECT_EQ(periodDisplayLabel(*l.zh, c.mode, c.range, kNow), c.zh);
  }
  const auto days = computePeriodBuckets(RangeMode::day, std::nullopt, {}, kNow);
  EXPECT_EQ(bucketDisplayLabel(*l.en, RangeMode::day, days[0]), "3/9/2026");
  EXPECT_EQ(bucketDisplayLabel(*l.zh, RangeMode::day, days[0]), "2026/3/9");
  // The single-week bucket label uses yet another dash character (U+2212), and weeks[3] is kNow's
  // own week.
  const auto weeks = computePeriodBuckets(RangeMode::week, std::nullopt, {}, kNow);
  EXPECT_EQ(bucketDisplayLabel(*l.en, RangeMode::week, weeks[3]), "3/9−3/15");
}

}  // namespace
}  // namespace kelvara
