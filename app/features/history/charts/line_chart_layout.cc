/*
 * Turns chart buckets into plot geometry: a y scale from the values before the first future
 * bucket, point positions in evenly spaced slots, grid values, the slots that get labels, and hit
 * testing by x.
 */
#include "app/features/history/charts/line_chart_layout.h"

#include <algorithm>
#include <cmath>

namespace kelvara {

using namespace line_chart;

LineChartScale lineChartScale(const std::vector<ChartBucket>& buckets) {
  LineChartScale scale;
  double max = 0;
  // The count stops at the first future bucket, so later buckets neither raise the maximum nor get
  // a point, even if non-future ones follow.
  while (scale.shownCount < static_cast<int>(buckets.size()) && !buckets[scale.shownCount].isFuture)
    max = std::max(max, buckets[scale.shownCount++].value);
  // The axis never goes below 4. A max of 13 gives interval ceil(2.6) = 3 and top 3 × ceil(13 / 3)
  // = 15, so grid values 0, 3, …, 15.
  scale.max = std::max(max, 4.0);
  scale.interval = std::ceil(scale.max / 5);
  scale.top = scale.interval * std::ceil(scale.max / scale.interval);
  return scale;
}

double LineChartLayout::xOf(double slot) const {
  // With no buckets there is no slot width, so every x falls on the plot's left edge instead of
  // dividing by zero.
  if (bucketCount == 0) return plotLeft;
  // Each bucket gets an equal slot and its point sits mid-slot: 5 buckets over 28 to 308 give 56
  // px slots and put slot 0 at 28 + 0.5 × 56 = 56.
  return plotLeft + (slot + 0.5) * (plotRight - plotLeft) / bucketCount;
}

double LineChartLayout::yOf(double value) const {
  // Value 0 lands on plotBottom and scale.top on plotTop; top is never 0, because max is at least
  // 4.
  return plotBottom - value / scale.top * (plotBottom - plotTop);
}

std::vector<int> lineChartLabelSlots(int bucketCount, std::optional<int> labelStride) {
  std::vector<int> slots;
  for (int i = 0; i < bucketCount; ++i) {
    const bool thinned = labelStride && *labelStride > 1;
    // The first and the last slot always get a label. Stride 3 over 8 buckets gives 0, 3, 6 and 7.
    if (thinned && i != 0 && i != bucketCount - 1 && i % *labelStride != 0) continue;
    slots.push_back(i);
  }
  return slots;
}

std::string axisLabelText(const std::string& label) {
  size_t lineStart = 0;
  // Skips past up to two line breaks; a label with fewer is returned whole.
  for (int line = 1; line < kMaxLabelLines; ++line) {
    const size_t lineEnd = label.find('\n', lineStart);
    if (lineEnd == std::string::npos) return label;
    lineStart = lineEnd + 1;
  }
  // The third line break, if there is one, ends the kept text: "a\nb\nc\nd" becomes "a\nb\nc".
  const size_t cut = label.find('\n', lineStart);
  return cut == std::string::npos ? label : label.substr(0, cut);
}

LineChartLayout layoutLineChart(const std::vector<ChartBucket>& buckets, std::optional<int> labelStride,
                                std::optional<int> lockedIndex, double width, double height) {
  LineChartLayout layout;
  layout.scale = lineChartScale(buckets);
  layout.bucketCount = static_cast<int>(buckets.size());
  layout.plotLeft = kLeftLabelWidth;
  // The clamps keep a box too small for its margins valid: the bottom never goes below 0, and the
  // top never passes the bottom.
  layout.plotRight = std::max(layout.plotLeft, width);
  layout.plotBottom = std::max(0.0, height - kBottomLabelHeight);
  layout.plotTop = std::min(kTopInset, layout.plotBottom);
  for (int i = 0; i < layout.scale.shownCount; ++i) {
    const auto& bucket = buckets[static_cast<size_t>(i)];
    layout.points.push_back({layout.xOf(i), layout.yOf(bucket.value)});
    layout.dots.push_back(lockedIndex == i ? DotKind::locked : bucket.isCurrent ? DotKind::current : DotKind::plain);
  }
  // The small epsilon keeps top as the last grid value even if the repeated adds drift just past
  // it.
  for (double value = 0; value <= layout.scale.top + 1e-9; value += layout.scale.interval)
    layout.gridValues.push_back(value);
  layout.labelSlots = lineChartLabelSlots(layout.bucketCount, labelStride);
  return layout;
}

std::optional<int> lineChartHit(const LineChartLayout& layout, double x) {
  std::optional<int> nearest;
  double best = kHitDistance;
  for (size_t i = 0; i < layout.points.size(); ++i) {
    const double distance = std::fabs(layout.points[i].x - x);
    // A later point at the same distance wins the tie; points farther than 10 px are never hit.
    if (distance <= best) {
      best = distance;
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

// 28 px of left padding plus 56 px per bucket: 10 buckets give 588.
double scrollingChartWidth(int bucketCount) { return kLeftLabelWidth + bucketCount * kSlotWidth; }

}  // namespace kelvara
