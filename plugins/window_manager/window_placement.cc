/*
 * Fits a window and its frame into a work area, one axis at a time.
 */
#include "plugins/window_manager/window_placement.h"

#include <algorithm>

namespace kelvara::plugins {
namespace {

struct Span {
  int start;
  int length;
};

// One axis: the window's span [start, start + length + decoration) inside [areaStart, areaStart + areaLength).
Span clampSpan(Span window, int decoration, int areaStart, int areaLength) {
  // The content is at least 1 and at most what the area leaves beside the decoration: length 900,
  // area 800 and decoration 40 give 760.
  const int length = std::max(1, std::min(window.length, areaLength - decoration));
  const int outer = length + decoration;
  // Pulled back to end inside the area but never before areaStart, so a span wider than the area
  // keeps its start in it.
  const int start = std::max(areaStart, std::min(window.start, areaStart + areaLength - outer));
  return {start, length};
}

}  // namespace

Placement clampIntoArea(Placement placement, engine::Size decorations, engine::Rect area) {
  const Span x = clampSpan({placement.x, placement.width}, decorations.width, area.x, area.width);
  const Span y = clampSpan({placement.y, placement.height}, decorations.height, area.y, area.height);
  return {x.start, y.start, x.length, y.length};
}

}  // namespace kelvara::plugins
