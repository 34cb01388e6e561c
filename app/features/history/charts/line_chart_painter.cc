/*
 * Paints a ready LineChartLayout with cairo: grid lines, the bottom frame line, the series (filled
 * area, line and dots) and the axis labels, each switched on or off by LineChartParts. All
 * geometry comes from the layout; the buckets are read only for the x labels. The painting sits
 * inside save and restore, so the caller's context is left as it was found.
 */
#include "app/features/history/charts/line_chart_painter.h"

#include <cmath>
#include <vector>

#include "app/features/history/charts/chart_painting.h"
#include "app/l10n/decimal_format.h"

namespace kelvara {

using namespace line_chart;

namespace {

// Alphas on the 0–255 scale, for the area under the line and for the grid lines.
constexpr int kAreaAlpha = 20;
constexpr int kGridAlpha = 90;

void paintSeries(const Cairo::RefPtr<Cairo::Context>& cr, const LineChartLayout& layout, const ChartColors& colors) {
  const auto& points = layout.points;
  if (points.empty()) return;
  // A lone point gets no line or area, only its dot.
  if (points.size() > 1) {
    // The area runs from the baseline under the first point, along the points, down to the
    // baseline under the last point, and closes along the baseline.
    cr->move_to(points.front().x, layout.plotBottom);
    for (const auto& point : points) cr->line_to(point.x, point.y);
    cr->line_to(points.back().x, layout.plotBottom);
    cr->close_path();
    setSourceColor(cr, colors.primary.withAlpha(kAreaAlpha));
    cr->fill();

    // The line path is built again because fill used up the area path.
    cr->move_to(points.front().x, points.front().y);
    for (const auto& point : points) cr->line_to(point.x, point.y);
    setSourceColor(cr, colors.primary);
    cr->set_line_width(kLineWidth);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->stroke();
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const ChartPoint point = points[i];
    // layoutLineChart builds dots and points together, so each point has its dot kind.
    switch (layout.dots[i]) {
      case DotKind::locked:
        cr->arc(point.x, point.y, kLockedDotRadius, 0, 2 * M_PI);
        setSourceColor(cr, colors.primary);
        // fill_preserve keeps the circle so that it can then be stroked in the outline colour.
        cr->fill_preserve();
        setSourceColor(cr, colors.onSurface);
        cr->set_line_width(kLockedOutlineWidth);
        cr->stroke();
        break;
      case DotKind::current: paintDashedRingDot(cr, point, colors.primary, colors.primary); break;
      case DotKind::plain:
        cr->arc(point.x, point.y, kDotRadius, 0, 2 * M_PI);
        setSourceColor(cr, colors.primary);
        cr->fill();
        break;
    }
  }
}

}  // namespace

void paintDashedRingDot(const Cairo::RefPtr<Cairo::Context>& cr, ChartPoint centre, Color fill, Color ring) {
  cr->save();
  // Dropping any pending path keeps the fill to this circle alone.
  cr->begin_new_path();
  cr->arc(centre.x, centre.y, kCurrentFillRadius, 0, 2 * M_PI);
  setSourceColor(cr, fill);
  cr->fill();
  // After fill the path is empty, so the ring starts fresh with no joining line.
  cr->arc(centre.x, centre.y, kCurrentRingRadius, 0, 2 * M_PI);
  cr->set_dash(std::vector<double>{kRingDash, kRingGap}, 0);
  cr->set_line_width(kCurrentRingWidth);
  setSourceColor(cr, ring);
  cr->stroke();
  // restore also clears the dash, so later strokes are solid again.
  cr->restore();
}

void paintLineChart(const Cairo::RefPtr<Cairo::Context>& cr, const LineChartLayout& layout,
                    const std::vector<ChartBucket>& buckets, const ChartColors& colors, LineChartParts parts) {
  cr->save();
  cr->begin_new_path();
  cr->set_line_cap(Cairo::LINE_CAP_BUTT);
  if (parts.grid) {
    setSourceColor(cr, colors.outlineVariant.withAlpha(kGridAlpha));
    cr->set_line_width(1);
    for (double value : layout.gridValues) {
      if (value == 0) continue;  // the frame line stands there
      // Rounding to the pixel and adding 0.5 centres the 1 px line on a pixel row so it stays
      // sharp: y 40.3 becomes 40.5.
      const double y = std::round(layout.yOf(value)) + 0.5;
      cr->move_to(layout.plotLeft, y);
      cr->line_to(layout.plotRight, y);
    }
    // All grid lines go out in one stroke.
    cr->stroke();
  }
  // The frame: one bottom line, under the plot; the scrolled content and the axis strip carry
  // it across the y-label column so that the two meet.
  setSourceColor(cr, colors.outlineVariant);
  cr->set_line_width(1);
  // The frame sits half a pixel above the rounded plot bottom, so it stays inside the plot.
  const double frameY = std::round(layout.plotBottom) - 0.5;
  // Only the full chart starts the frame at plotLeft; the scrolled content and the axis strip both
  // start at 0, so their two halves meet.
  cr->move_to(parts.series && parts.leftLabels ? layout.plotLeft : 0, frameY);
  cr->line_to(layout.plotRight, frameY);
  cr->stroke();

  if (parts.series) paintSeries(cr, layout, colors);

  if (parts.text) {
    ChartText labels;
    labels.size = 10;
    labels.color = colors.hint;
    if (parts.leftLabels) {
      ChartText left = labels;
      left.align = TextAlign::end;
      // The labels are right-aligned in the 28 px column, 4 px short of the plot.
      left.width = kLeftLabelWidth - 4;
      // Moving up half a line height centres each label on its grid line.
      const double half = chartTextLineHeight(cr, left) / 2;
      for (double value : layout.gridValues)
        paintChartText(cr, formatDecimal(value, 0), 0, layout.yOf(value) - half, left);
    }
    // The bucket count is checked because the slot width below divides by it.
    if (parts.bottomLabels && layout.bucketCount > 0) {
      ChartText bottom = labels;
      bottom.lineHeight = 1.1;
      bottom.align = TextAlign::centre;
      // Each label is as wide as its slot and starts half that width left of its point, so it
      // centres under the point.
      bottom.width = (layout.plotRight - layout.plotLeft) / layout.bucketCount;
      for (int slot : layout.labelSlots) {
        // The slots index `buckets`, so these must be the buckets the layout was made from.
        const std::string text = axisLabelText(buckets[static_cast<size_t>(slot)].label);
        paintChartText(cr, text, layout.xOf(slot) - bottom.width / 2, layout.plotBottom + kBottomLabelGap, bottom);
      }
    }
  }
  cr->restore();
}

}  // namespace kelvara
