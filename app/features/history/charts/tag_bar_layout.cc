/*
 * Turns tag slices into row geometry, stacking padded rows from the top and scaling each fill
 * against the largest count.
 */
#include "app/features/history/charts/tag_bar_layout.h"

#include <algorithm>

namespace kelvara {

using namespace tag_bars;

TagBarLayout layoutTagBars(const std::vector<TagSlice>& slices, double width, double lineHeight) {
  TagBarLayout layout;
  int max = 0;
  for (const auto& slice : slices) max = std::max(max, slice.count);
  // No slices or no positive count give an empty layout of height 0, which also keeps the division
  // below from using 0.
  if (max <= 0) return layout;
  const double content = std::max(kTrackHeight, lineHeight);
  const double trackX = kLabelWidth + kGap;
  // Example: width 300 gives trackX 88 and a track 300 − 88 − 8 − 11 − 3 − 28 = 162 wide; a count
  // of 3 with a maximum of 6 fills 81 of it.
  const double trackWidth = std::max(0.0, width - trackX - kGap - kIconSize - kIconGap - kCountWidth);
  double y = 0;
  for (const auto& slice : slices) {
    TagBarRow row;
    row.top = y + kRowPadding;
    row.height = content;
    row.trackX = trackX;
    row.trackWidth = trackWidth;
    // Negative counts clamp to an empty fill.
    row.fillWidth = trackWidth * std::max(slice.count, 0) / max;
    row.iconX = trackX + trackWidth + kGap;
    row.countX = row.iconX + kIconSize + kIconGap;
    row.untagged = !slice.tag.has_value();
    layout.rows.push_back(row);
    y += content + 2 * kRowPadding;
  }
  layout.height = y;
  return layout;
}

}  // namespace kelvara
