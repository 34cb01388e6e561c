#pragma once

#include <vector>

#include "app/features/history/history_values.h"

namespace kelvara {

namespace tag_bars {
inline constexpr double kRowPadding = 3;  // above and below each row
inline constexpr double kLabelWidth = 80;
inline constexpr double kGap = 8;
inline constexpr double kTrackHeight = 14;
inline constexpr double kTrackRadius = 3;
inline constexpr double kIconSize = 11;
inline constexpr double kIconGap = 3;
inline constexpr double kCountWidth = 28;
inline constexpr int kTrackAlpha = 30;
inline constexpr int kTaggedFillAlpha = 180;
inline constexpr int kUntaggedFillAlpha = 140;
}  // namespace tag_bars

// One row of the tag chart: label column, track with its fill, icon and count.
struct TagBarRow {
  double top = 0;     // of the row's content, padding excluded
  double height = 0;  // of the content
  double trackX = 0;
  double trackWidth = 0;
  double fillWidth = 0;
  double iconX = 0;
  double countX = 0;
  bool untagged = false;
};

struct TagBarLayout {
  std::vector<TagBarRow> rows;  // none without slices or when every count is 0
  double height = 0;
};

// `lineHeight` is the height of one line of the labels' text.
TagBarLayout layoutTagBars(const std::vector<TagSlice>& slices, double width, double lineHeight);

}  // namespace kelvara
