#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/features/history/history_values.h"

namespace kelvara {

// The line chart's geometry, in logical pixels, apart from any toolkit.
namespace line_chart {
inline constexpr double kReadoutHeight = 20;
inline constexpr double kDividerGap = 6;
inline constexpr double kLeftLabelWidth = 28;
inline constexpr double kBottomLabelHeight = 38;
inline constexpr double kTopInset = 8;  // room above the top grid line for its label and a dot
inline constexpr double kBottomLabelGap = 6;
inline constexpr double kSlotWidth = 56;  // per bucket in the scrolling form
inline constexpr double kHitDistance = 10;
inline constexpr int kMaxLabelLines = 3;
inline constexpr double kLineWidth = 2.5;
inline constexpr double kDotRadius = 4;
inline constexpr double kLockedDotRadius = 6.5;
inline constexpr double kLockedOutlineWidth = 2;
inline constexpr double kCurrentFillRadius = 4.5;
inline constexpr double kCurrentRingRadius = 7;
inline constexpr double kCurrentRingWidth = 1.5;
inline constexpr double kRingDash = 4;  // a dash of 4 every 7 along the ring
inline constexpr double kRingGap = 3;
}  // namespace line_chart

// The y scale: shown buckets are those before the first future one; the axis runs from 0 to
// `top` in steps of `interval`.
struct LineChartScale {
  int shownCount = 0;
  double max = 4;
  double interval = 1;
  double top = 4;

  bool operator==(const LineChartScale&) const = default;
};
LineChartScale lineChartScale(const std::vector<ChartBucket>& buckets);

enum class DotKind { plain, current, locked };

struct ChartPoint {
  double x = 0;
  double y = 0;
};

// Where everything of one chart goes inside a box of `width` × `height`.
struct LineChartLayout {
  LineChartScale scale;
  int bucketCount = 0;
  double plotLeft = 0, plotTop = 0, plotRight = 0, plotBottom = 0;
  std::vector<ChartPoint> points;  // one per shown bucket
  std::vector<DotKind> dots;       // the kind of each point's dot
  std::vector<double> gridValues;  // 0, interval, …, top
  std::vector<int> labelSlots;     // the buckets whose label is drawn

  double xOf(double slot) const;
  double yOf(double value) const;
};

// The plot keeps 28 px on the left (the y labels, or the scrolled content's padding), 38 px
// at the bottom (the x labels) and 8 px at the top.
LineChartLayout layoutLineChart(const std::vector<ChartBucket>& buckets, std::optional<int> labelStride,
                                std::optional<int> lockedIndex, double width, double height);

// With a stride above 1 only the first, the last and the multiples of the stride.
std::vector<int> lineChartLabelSlots(int bucketCount, std::optional<int> labelStride);
// The label as drawn under the axis: at most three lines.
std::string axisLabelText(const std::string& label);

// The shown bucket nearest to `x` within 10 px horizontally; future slots cannot be hit.
std::optional<int> lineChartHit(const LineChartLayout& layout, double x);

// The width of the scrolling form's content.
double scrollingChartWidth(int bucketCount);

}  // namespace kelvara
