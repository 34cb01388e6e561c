/*
 * Checks how `buildWarehouseViewModel` turns a loaded `HistoryState` into what the warehouse
 * screen shows for each range mode: the header, the chart and its buckets, the ranking and tag
 * titles, the totals and the empty-state flags. `FixedReads` plays the store and filters its fixed
 * rows by each load's range. `modelFor` builds a fresh state on a fake clock set to a Wednesday
 * afternoon, then loads it, selects a mode, optionally picks a custom range and builds the model.
 * A final test covers `chartBucketsOf` on its own, marking buckets as past, current or future
 * against a reference instant.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/core/history_state.h"
#include "app/features/history/screen/warehouse_view_model.h"
#include "app/l10n/app_localizations.h"
#include "tests/features/history/history_test_rows.h"

namespace kelvara {
namespace {

using testing::FakeTime;
using testing::localInstant;
using testing::workSession;

// Reads that answer every load with the same rows, filtered by the load's range as the store
// would filter them.
class FixedReads final : public HistoryReads {
 public:
  // Both ends are inclusive, so a session starting exactly at `from` or `to` is returned.
  Task<std::vector<PomodoroSession>> completedWorkSessions(Instant from, Instant to) override {
    std::vector<PomodoroSession> out;
    for (const auto& s : sessions)
      if (from <= s.startedAt && s.startedAt <= to) out.push_back(s);
    co_return out;
  }
  Task<std::vector<TaskRow>> completedTodos(Instant from, Instant to) override {
    std::vector<TaskRow> out;
    for (const auto& t : todos)
      if (t.completedAt && from <= *t.completedAt && *t.completedAt <= to) out.push_back(t);
    co_return out;
  }
  Task<std::vector<SessionAttribution>> linksOfSessions(std::vector<std::string>) override {
    co_return std::vector<SessionAttribution>{};
  }
  Task<std::map<std::string, TaskRow>> todosWithIds(std::set<std::string> ids) override {
    std::map<std::string, TaskRow> out;
    for (const auto& t : todos)
      if (ids.count(t.id)) out.emplace(t.id, t);
    co_return out;
  }
  std::vector<PomodoroSession> sessions;
  std::vector<TaskRow> todos;
};

class WarehouseViewModelTest : public ::testing::Test {
 public:
  // Wednesday.
  WarehouseViewModelTest() : time(localInstant(2026, 3, 11, 14, 30)) {}

  // Each call replaces `state`, so every model starts from a fresh load. `drainMainLoop` runs work
  // that `selectMode` posts before any custom range is picked, and the model is built against the
  // fake clock's current instant.
  WarehouseViewModel modelFor(RangeMode mode, std::optional<CustomRange> range = {}) {
    state = std::make_unique<HistoryState>(time, [this] { return reads; }, false);
    runUntilComplete(state->load());
    state->selectMode(mode);
    drainMainLoop();
    if (range) runUntilComplete(state->pickCustomRange(*range));
    return buildWarehouseViewModel(*state, *en, time.now());
  }
  void addSession(const std::string& id, Instant at, std::optional<std::string> todo = {}) {
    // Inserts at the front, so the list holds sessions in the reverse of the order they were
    // added.
    reads->sessions.insert(reads->sessions.begin(), workSession(id, at, std::move(todo)));
  }

  FakeTime time;
  std::shared_ptr<FixedReads> reads = std::make_shared<FixedReads>();
  std::unique_ptr<HistoryState> state;
  std::shared_ptr<const AppLocalizations> en = appStringsFor("en");
};

// A custom range of whole days with both ends given as local dates.
CustomRange dayRange(int y1, int m1, int d1, int y2, int m2, int d2) {
  return {CustomGrain::day, DateTime::local(y1, m1, d1), DateTime::local(y2, m2, d2)};
}
// Month ranges are pinned to the first day of each month.
CustomRange monthRange(int y1, int m1, int y2, int m2) {
  return {CustomGrain::month, DateTime::local(y1, m1, 1), DateTime::local(y2, m2, 1)};
}

TEST_F(WarehouseViewModelTest, AnEmptyWeekInDayModeShowsTheHeaderTheEmptyTopTenAndTheButton) {
  const auto model = modelFor(RangeMode::day);
  EXPECT_EQ(model.body, WarehouseBodyKind::today);
  EXPECT_EQ(model.headerTitle, "Today  Wed");
  EXPECT_EQ(model.headerSummary, en->todayHarvestSummary(0, 0));
  EXPECT_FALSE(model.chart.has_value());
  EXPECT_FALSE(model.weekTitle.has_value());
  EXPECT_FALSE(model.tagTitle.has_value());
  ASSERT_TRUE(model.rankingTitle.has_value());
  EXPECT_TRUE(model.noRankingRecords);
  // Day mode keeps the detail button and the empty top ten even when nothing was done, unlike
  // every other mode.
  EXPECT_TRUE(model.detailButton);
  EXPECT_FALSE(model.noRecords);
}

TEST_F(WarehouseViewModelTest, EmptyPeriodsShowOnlyNoRecords) {
  // Custom mode needs a picked range to show a period at all, hence the fixed ten-day range for
  // that case.
  for (RangeMode mode : {RangeMode::week, RangeMode::month, RangeMode::year, RangeMode::all, RangeMode::custom}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto model =
        modelFor(mode, mode == RangeMode::custom ? std::optional(dayRange(2026, 3, 1, 2026, 3, 10)) : std::nullopt);
    EXPECT_TRUE(model.noRecords);
    EXPECT_FALSE(model.chart.has_value());
    EXPECT_FALSE(model.tagTitle.has_value());
    EXPECT_FALSE(model.rankingTitle.has_value());
    EXPECT_FALSE(model.detailButton);
    EXPECT_FALSE(model.totalPomodoros.has_value());
  }
}

TEST_F(WarehouseViewModelTest, TodayCountsOnlyTodaysRecordsAndTheWeekChartAppears) {
  // The Monday session falls in the week but not today, so it counts toward the chart and not
  // toward `todayPomodoros`.
  addSession("monday", localInstant(2026, 3, 9, 9));
  addSession("today1", localInstant(2026, 3, 11, 8));
  addSession("today2", localInstant(2026, 3, 11, 13));
  reads->todos = {testing::completedTodo("t", localInstant(2026, 3, 11, 10)),
                  testing::completedTodo("old", localInstant(2026, 3, 10, 10))};
  const auto model = modelFor(RangeMode::day);
  EXPECT_EQ(model.todayPomodoros, 2);
  EXPECT_EQ(model.todayTodos, 1);
  ASSERT_TRUE(model.chart.has_value());
  // The week runs Monday the 9th to Sunday the 15th around Wednesday the 11th.
  EXPECT_EQ(model.weekTitle, en->thisWeekRange(localDateOf(localInstant(2026, 3, 9)), localDateOf(localInstant(2026, 3, 15))));
  EXPECT_EQ(model.chart->buckets.size(), 7u);
  EXPECT_FALSE(model.chart->scrollable);
  EXPECT_FALSE(model.chart->dailyAverages.has_value());
  EXPECT_FALSE(model.chart->labelStride.has_value());
  // Against today 00:00: Wednesday is current, Thursday on future.
  EXPECT_TRUE(model.chart->buckets[2].isCurrent);
  EXPECT_TRUE(model.chart->buckets[3].isFuture);
  EXPECT_FALSE(model.chart->buckets[1].isFuture);
}

TEST_F(WarehouseViewModelTest, AllTimeShowsTheTotalsWithoutChartTopTenOrButton) {
  // Records from 2012 onward all count toward the all-time totals.
  addSession("a", localInstant(2012, 5, 1, 9));
  addSession("b", localInstant(2025, 5, 1, 9));
  addSession("c", localInstant(2026, 3, 11, 9));
  reads->todos = {testing::completedTodo("t", localInstant(2020, 3, 11, 10))};
  const auto model = modelFor(RangeMode::all);
  EXPECT_EQ(model.body, WarehouseBodyKind::allTime);
  EXPECT_FALSE(model.noRecords);
  EXPECT_EQ(model.totalPomodoros, 3);
  EXPECT_EQ(model.totalTodos, 1);
  EXPECT_FALSE(model.chart.has_value());
  EXPECT_FALSE(model.rankingTitle.has_value());
  EXPECT_FALSE(model.detailButton);
}

// The 2010 session sets how far back the year chart reaches. The expected rows show that only
// charts without a label stride and with more than twelve buckets scroll.
TEST_F(WarehouseViewModelTest, TheChartScrollsExactlyWithoutStrideAndOverTwelveBuckets) {
  addSession("old", localInstant(2010, 6, 1, 9));
  addSession("recent", localInstant(2026, 3, 2, 9));
  struct Case {
    const char* name;
    RangeMode mode;
    std::optional<CustomRange> range;
    size_t buckets;
    std::optional<int> stride;
    bool scrollable;
  };
  const Case cases[] = {
      {"40 custom days", RangeMode::custom, dayRange(2026, 1, 25, 2026, 3, 5), 40, 8, false},
      {"13 custom months", RangeMode::custom, monthRange(2025, 3, 2026, 3), 13, std::nullopt, true},
      {"12 custom months", RangeMode::custom, monthRange(2025, 4, 2026, 3), 12, std::nullopt, false},
      {"years since 2010", RangeMode::year, std::nullopt, 18, std::nullopt, true},
      {"the months of this year", RangeMode::month, std::nullopt, 12, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = modelFor(c.mode, c.range);
    ASSERT_TRUE(model.chart.has_value());
    EXPECT_EQ(model.chart->buckets.size(), c.buckets);
    EXPECT_EQ(model.chart->labelStride, c.stride);
    EXPECT_EQ(model.chart->scrollable, c.scrollable);
    EXPECT_TRUE(model.chart->dailyAverages.has_value());
  }
}

TEST_F(WarehouseViewModelTest, TheRangeSuffixFollowsTheTitlesExceptInCustomWithoutALock) {
  addSession("s", localInstant(2026, 3, 10, 9), "t");
  reads->todos = {testing::completedTodo("t", localInstant(2026, 3, 10, 10))};
  {
    const auto model = modelFor(RangeMode::week);
    const auto suffix = state->periodRangeSuffix(*en);
    ASSERT_TRUE(suffix.has_value());
    EXPECT_EQ(model.rankingTitle, en->potatoRankingTitle(state->periodLabel(*en)) + " (" + *suffix + ")");
  }
  {
    const auto model = modelFor(RangeMode::custom, dayRange(2026, 3, 1, 2026, 3, 11));
    // In custom mode with no bucket locked, the ranking title carries no range suffix.
    EXPECT_EQ(model.rankingTitle, en->potatoRankingTitle(state->periodLabel(*en)));
    ASSERT_TRUE(model.tagTitle.has_value());
    EXPECT_EQ(*model.tagTitle, en->periodTagTitle(state->periodLabel(*en)));
    EXPECT_EQ(model.rangeGrainTitle, en->customGrainDay());
    EXPECT_EQ(model.rangeText, state->periodDisplayLabel(*en));
    // A lock brings a suffix.
    state->onBucketTap(9);
    const auto locked = buildWarehouseViewModel(*state, *en, time.now());
    const auto suffix = state->periodRangeSuffix(*en);
    ASSERT_TRUE(suffix.has_value());
    EXPECT_EQ(locked.rankingTitle, en->potatoRankingTitle(state->periodLabel(*en)) + " (" + *suffix + ")");
    EXPECT_EQ(locked.chart->lockedIndex, 9);
  }
}

TEST_F(WarehouseViewModelTest, CustomWithoutARangeShowsTheGrainPickerAndLoadingComesFirst) {
  // Custom mode with no range picked asks for a grain instead of showing a period.
  auto model = modelFor(RangeMode::custom);
  EXPECT_EQ(model.body, WarehouseBodyKind::grainPicker);
  EXPECT_FALSE(model.rangeText.has_value());
  // This state is never loaded, so its model shows the loading body.
  HistoryState fresh(time, [this] { return reads; }, false);
  EXPECT_EQ(buildWarehouseViewModel(fresh, *en, time.now()).body, WarehouseBodyKind::loading);
}

TEST(ChartBucketsTest, FutureAndCurrentAgainstTheReference) {
  const Instant ref = localInstant(2026, 3, 11, 12);
  // Each bucket is a label, a start, an end and a count, followed by a zero field.
  const std::vector<Bucket> buckets = {
      {"past", localInstant(2026, 3, 10), localInstant(2026, 3, 11), 2, 0},
      {"now", localInstant(2026, 3, 11), localInstant(2026, 3, 12), 1, 0},
      {"next", localInstant(2026, 3, 12), localInstant(2026, 3, 13), 0, 0},
      {"ends at ref", localInstant(2026, 3, 11, 11), localInstant(2026, 3, 11, 12), 0, 0},
  };
  const auto out = chartBucketsOf(buckets, ref);
  ASSERT_EQ(out.size(), 4u);
  // Expected values read label, count, future flag, current flag. A bucket is current when it
  // contains the reference and future when it starts after it.
  EXPECT_EQ(out[0], (ChartBucket{"past", 2, false, false}));
  EXPECT_EQ(out[1], (ChartBucket{"now", 1, false, true}));
  EXPECT_EQ(out[2], (ChartBucket{"next", 0, true, false}));
  // A bucket ending exactly at the reference is neither current nor future, so the end is
  // exclusive.
  EXPECT_EQ(out[3], (ChartBucket{"ends at ref", 0, false, false}));
}

}  // namespace
}  // namespace kelvara
