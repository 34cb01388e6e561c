/*
 * Checks the pure geometry behind the history charts: the line chart's value scale, point
 * positions, dot kinds, grid values, label slots and hit testing, and the tag bar rows. bucketsOf
 * builds the input: one past bucket per value, labelled by its index, with the bucket at `current`
 * flagged, followed by `future` zero-valued buckets flagged as future.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/history/charts/line_chart_layout.h"
#include "app/features/history/charts/tag_bar_layout.h"

namespace kelvara {
namespace {

std::vector<ChartBucket> bucketsOf(std::vector<double> values, int future = 0, int current = -1) {
  std::vector<ChartBucket> buckets;
  for (size_t i = 0; i < values.size(); ++i)
    buckets.push_back({std::to_string(i), values[i], false, static_cast<int>(i) == current});
  for (int i = 0; i < future; ++i) buckets.push_back({"f" + std::to_string(i), 0, true, false});
  return buckets;
}

// The expected scale starts with the count of shown buckets. Maxima below 4 still expect 4 with a
// top of 4; {7, 1} expects 2, 7, 2, 8 (a top of 8 in steps of 2), and {26} expects 1, 26, 6, 30.
TEST(LineChartLayoutTest, ScaleFromTheShownBuckets) {
  struct Case {
    std::vector<double> values;
    int future;
    LineChartScale scale;
  };
  const std::vector<Case> cases = {
      {{}, 0, {0, 4, 1, 4}},
      {{0}, 0, {1, 4, 1, 4}},
      {{0, 2, 3}, 0, {3, 4, 1, 4}},
      {{7, 1}, 0, {2, 7, 2, 8}},
      {{23, 5}, 0, {2, 23, 5, 25}},
      {{26}, 0, {1, 26, 6, 30}},
      {{3}, 4, {1, 4, 1, 4}},
      {{}, 5, {0, 4, 1, 4}},  // every bucket in the future
  };
  for (const auto& c : cases) EXPECT_EQ(lineChartScale(bucketsOf(c.values, c.future)), c.scale) << c.values.size();

  // A future bucket ends the shown ones, whatever follows it.
  auto buckets = bucketsOf({1, 2, 3});
  buckets[1].isFuture = true;
  // Only bucket 0 lies before the first future bucket, so buckets after it are not counted even
  // though they are not future.
  EXPECT_EQ(lineChartScale(buckets).shownCount, 1);
}

TEST(LineChartLayoutTest, PointsDotsGridAndLabels) {
  // Five buckets across a 500 px plot starting at x = 28 give slots 100 px wide. The plot bottom
  // is 200 and a top of 4 sits at y = 8, so each unit is 48 px and the value 2 lands at 200 − 96 =
  // 104. Label stride 3 and lock index 1 are passed.
  const auto layout = layoutLineChart(bucketsOf({0, 4, 2}, 2, 2), 3, 1, 28 + 500, 238);
  EXPECT_EQ(layout.bucketCount, 5);
  EXPECT_DOUBLE_EQ(layout.plotLeft, 28);
  EXPECT_DOUBLE_EQ(layout.plotBottom, 200);
  ASSERT_EQ(layout.points.size(), 3u);
  EXPECT_DOUBLE_EQ(layout.points[0].x, 28 + 50);  // slot i centred at i on −0.5 … n − 0.5
  EXPECT_DOUBLE_EQ(layout.points[2].x, 28 + 250);
  EXPECT_DOUBLE_EQ(layout.points[0].y, 200);
  EXPECT_DOUBLE_EQ(layout.points[1].y, 8);  // the top, below its inset
  EXPECT_DOUBLE_EQ(layout.points[2].y, 104);
  // Bucket 1 is locked by the lock argument, and bucket 2 is the current one.
  EXPECT_EQ(layout.dots, (std::vector<DotKind>{DotKind::plain, DotKind::locked, DotKind::current}));
  EXPECT_EQ(layout.gridValues, (std::vector<double>{0, 1, 2, 3, 4}));
  // Stride 3 over five slots gives 0 and 3, and the last slot, 4, is added as well.
  EXPECT_EQ(layout.labelSlots, (std::vector<int>{0, 3, 4}));

  // A locked current bucket shows the locked dot; a lock outside the buckets marks nothing.
  EXPECT_EQ(layoutLineChart(bucketsOf({1, 1}, 0, 1), std::nullopt, 1, 300, 200).dots.back(), DotKind::locked);
  EXPECT_EQ(layoutLineChart(bucketsOf({1, 1}), std::nullopt, 7, 300, 200).dots,
            (std::vector<DotKind>{DotKind::plain, DotKind::plain}));

  // No buckets: the axis only.
  const auto empty = layoutLineChart({}, std::nullopt, std::nullopt, 300, 200);
  EXPECT_TRUE(empty.points.empty());
  EXPECT_TRUE(empty.labelSlots.empty());
  // With no buckets the grid still runs up to the minimum top of 4.
  EXPECT_EQ(empty.gridValues.back(), 4);
}

TEST(LineChartLayoutTest, LabelSlotsWithAStride) {
  using Slots = std::vector<int>;
  EXPECT_EQ(lineChartLabelSlots(10, 3), (Slots{0, 3, 6, 9}));
  // With 11 slots, stride 3 reaches 9, and the last slot, 10, is appended.
  EXPECT_EQ(lineChartLabelSlots(11, 3), (Slots{0, 3, 6, 9, 10}));
  EXPECT_EQ(lineChartLabelSlots(4, 1), (Slots{0, 1, 2, 3}));
  EXPECT_EQ(lineChartLabelSlots(3, std::nullopt), (Slots{0, 1, 2}));
  EXPECT_EQ(axisLabelText("3/9\n−\n3/15"), "3/9\n−\n3/15");
  // Labels are cut to their first three lines.
  EXPECT_EQ(axisLabelText("a\nb\nc\nd\ne"), "a\nb\nc");
  EXPECT_EQ(axisLabelText("2026"), "2026");
}

TEST(LineChartLayoutTest, HitsTheNearestShownDotWithinTenPixels) {
  // Slots 100 px wide from x = 28: dots at 78, 178 and 278; slots 3 and 4 lie in the future.
  const auto layout = layoutLineChart(bucketsOf({1, 2, 3}, 2), std::nullopt, std::nullopt, 528, 238);
  struct Case {
    double x;
    std::optional<int> hit;
  };
  // 68 is exactly 10 px from 78 and hits, while 88.5 is 10.5 px away and misses; 378 and 478 are
  // future slots with no dot.
  const std::vector<Case> cases = {{78, 0}, {68, 0}, {88.5, std::nullopt}, {170, 1}, {287, 2},
                                   {378, std::nullopt}, {478, std::nullopt}, {0, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(lineChartHit(layout, c.x), c.hit) << c.x;
  // The width of a scrolling chart is the 28 px axis plus 56 px per bucket, so 13 buckets give
  // 756.
  EXPECT_DOUBLE_EQ(scrollingChartWidth(13), 28 + 13 * 56);
}

TEST(TagBarLayoutTest, FillsInProportionToTheLargestCount) {
  const std::vector<TagSlice> slices = {{"work", 6}, {"home", 3}, {std::nullopt, 1}, {"zero", 0}};
  // The width is a 28 px count column and two 8 px gaps around a 200 px track that starts at x =
  // 88, plus 11 and 3 px of spacing.
  const double width = 80 + 8 + 200 + 8 + 11 + 3 + 28;
  const auto layout = layoutTagBars(slices, width, 15);
  ASSERT_EQ(layout.rows.size(), 4u);
  EXPECT_DOUBLE_EQ(layout.rows[0].trackX, 88);
  EXPECT_DOUBLE_EQ(layout.rows[0].trackWidth, 200);
  // Fills scale against the largest count, 6: a count of 3 gives 100 px and a count of 1 gives
  // 33.3 px. A zero count still gets a row, with an empty fill.
  const std::vector<double> fills = {200, 100, 200.0 / 6, 0};
  for (size_t i = 0; i < fills.size(); ++i) EXPECT_DOUBLE_EQ(layout.rows[i].fillWidth, fills[i]);
  EXPECT_TRUE(layout.rows[2].untagged);
  EXPECT_DOUBLE_EQ(layout.rows[1].top, 3 + 15 + 3 + 3);
  EXPECT_DOUBLE_EQ(layout.height, 4 * 21);
  EXPECT_DOUBLE_EQ(layout.rows[0].countX, width - 28);

  EXPECT_TRUE(layoutTagBars({}, width, 15).rows.empty());
  // When every count is zero, no rows are expected at all.
  EXPECT_TRUE(layoutTagBars({{"a", 0}, {std::nullopt, 0}}, width, 15).rows.empty());
  EXPECT_DOUBLE_EQ(layoutTagBars({{"solo", 2}}, width, 15).rows[0].fillWidth, 200);
}

}  // namespace
}  // namespace kelvara
