#pragma once

#include <cairomm/context.h>

#include <vector>

#include "app/features/history/charts/chart_colors.h"
#include "app/features/history/charts/line_chart_layout.h"

namespace kelvara {

// What one painting of the chart holds: the full chart, the scrolled chart without its y
// labels, or the axis strip (y labels and frame only).
struct LineChartParts {
  bool series = true;  // line, area and dots
  bool grid = true;
  bool leftLabels = true;
  bool bottomLabels = true;
  bool text = true;  // pixel probes switch text off

  static LineChartParts full() { return {}; }
  static LineChartParts scrolled() { return {true, true, false, true, true}; }
  static LineChartParts axisStrip() { return {false, false, true, false, true}; }
};

// Paints the chart of `layout` (made from `buckets`) into the current cairo user space.
void paintLineChart(const Cairo::RefPtr<Cairo::Context>& cr, const LineChartLayout& layout,
                    const std::vector<ChartBucket>& buckets, const ChartColors& colors, LineChartParts parts);

// The current bucket's dot: a filled circle of radius 4.5 and a dashed ring of radius 7,
// dashes of 4 every 7 from the ring's rightmost point clockwise, the last one cut short.
void paintDashedRingDot(const Cairo::RefPtr<Cairo::Context>& cr, ChartPoint centre, Color fill, Color ring);

}  // namespace kelvara
