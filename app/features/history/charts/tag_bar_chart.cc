/*
 * Draws a period's pomodoro counts per tag as horizontal bars. TagBarChart keeps the slices and
 * colours; new slices first compute a layout to request a height that fits every row, and each
 * draw computes the layout again at the current width before painting. paintTagBars walks the
 * layout rows and slices together, drawing the track, fill and tomato for each, and the label and
 * count when text is on.
 */
#include "app/features/history/charts/tag_bar_chart.h"

#include <cairomm/surface.h>

#include <cmath>

#include "app/core/painted_icons.h"
#include "app/features/history/charts/chart_painting.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

using namespace tag_bars;

namespace {

// Labels and counts share this 12-point onSurface style, so a line height measured with it sizes
// the rows for both.
ChartText labelStyle(const ChartColors& colors) {
  ChartText style;
  style.size = 12;
  style.color = colors.onSurface;
  return style;
}

}  // namespace

void paintTagBars(const Cairo::RefPtr<Cairo::Context>& cr, const TagBarLayout& layout,
                  const std::vector<TagSlice>& slices, const ChartColors& colors, const std::string& untaggedText,
                  bool text) {
  cr->save();
  // Stops at the shorter of rows and slices, so neither vector is read past its end.
  for (size_t i = 0; i < layout.rows.size() && i < slices.size(); ++i) {
    const TagBarRow& row = layout.rows[i];
    const TagSlice& slice = slices[i];
    // Centres the track in the row's content: with a 20 px line height and a 14 px track it starts
    // 3 px below row.top.
    const double trackY = row.top + (row.height - kTrackHeight) / 2;
    roundedRectangle(cr, row.trackX, trackY, row.trackWidth, kTrackHeight, kTrackRadius);
    setSourceColor(cr, colors.hint.withAlpha(kTrackAlpha));
    cr->fill();
    // A count of 0 gives no fill, leaving only the empty track.
    if (row.fillWidth > 0) {
      roundedRectangle(cr, row.trackX, trackY, row.fillWidth, kTrackHeight, kTrackRadius);
      setSourceColor(cr, row.untagged ? colors.hint.withAlpha(kUntaggedFillAlpha)
                                      : colors.primary.withAlpha(kTaggedFillAlpha));
      cr->fill();
    }
    cr->save();
    cr->translate(row.iconX, row.top + (row.height - kIconSize) / 2);
    paintTomatoIcon(cr, kIconSize, kIconSize);
    cr->restore();
    // With text off only the shapes are painted.
    if (!text) continue;
    ChartText label = labelStyle(colors);
    label.width = kLabelWidth;
    label.ellipsize = true;
    if (row.untagged) {
      label.italic = true;
      label.color = colors.hint;
    }
    const double lineTop = row.top + (row.height - chartTextLineHeight(cr, label)) / 2;
    // The tag is dereferenced only on tagged rows, as layoutTagBars sets row.untagged from the
    // same slice's missing tag.
    paintChartText(cr, row.untagged ? untaggedText : "#" + *slice.tag, 0, lineTop, label);
    ChartText count = labelStyle(colors);
    count.width = kCountWidth;
    count.align = TextAlign::end;
    paintChartText(cr, std::to_string(slice.count), row.countX, lineTop, count);
  }
  cr->restore();
}

TagBarChart::TagBarChart(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme)
    : _strings(std::move(strings)), _colors(ChartColors::of(theme)) {
  set_hexpand(true);
}

void TagBarChart::setSlices(std::vector<TagSlice> slices) {
  _slices = std::move(slices);
  _resize();
  queue_draw();
}

void TagBarChart::setTheme(const AppTheme& theme) {
  _colors = ChartColors::of(theme);
  queue_draw();
}

void TagBarChart::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  _strings = std::move(strings);
  queue_draw();
}

// Measures the label line height on a 1×1 scratch surface, as no drawing context exists outside a
// draw call.
double TagBarChart::_lineHeight() {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1, 1);
  return chartTextLineHeight(Cairo::Context::create(surface), labelStyle(_colors));
}

void TagBarChart::_resize() {
  // The height from layoutTagBars does not depend on width, so the width stays free (-1) and only
  // the height is requested.
  const auto layout = layoutTagBars(_slices, get_allocated_width(), _lineHeight());
  set_size_request(-1, static_cast<int>(std::ceil(layout.height)));
}

bool TagBarChart::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Built again on every draw so the bars follow the current allocation.
  const auto layout = layoutTagBars(_slices, get_allocated_width(), chartTextLineHeight(cr, labelStyle(_colors)));
  paintTagBars(cr, layout, _slices, _colors, _strings->untagged());
  return true;
}

}  // namespace kelvara
