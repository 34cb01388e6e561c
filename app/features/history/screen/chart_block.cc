/*
 * Wraps the line chart in an overlay whose right edge shows a fade and a chevron while more chart
 * remains to scroll to. setChart builds the chart's input from a WarehouseChart. It creates the
 * scroll adjustment when the chart becomes scrollable and drops it when scrolling stops. Both
 * adjustment signals re-check whether the fade shows, and the fade passes all input through to the
 * chart.
 */
#include "app/features/history/screen/chart_block.h"

#include <cmath>

#include "app/base/log.h"

namespace kelvara {

ChartBlock::ChartBlock(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme)
    : _theme(theme), _chart(std::move(strings), theme) {
  set_name("warehouse-chart-block");
  _chart.set_size_request(-1, kHeight);
  add(_chart);
  _hint.set_name("warehouse-scroll-hint");
  _hint.set_size_request(kHintWidth, -1);
  _hint.set_halign(Gtk::ALIGN_END);
  _hint.set_valign(Gtk::ALIGN_FILL);
  // no_show_all keeps a show_all on the block from revealing the hint, so only _updateHint decides
  // its visibility.
  _hint.set_no_show_all(true);
  _hint.signal_draw().connect(sigc::mem_fun(*this, &ChartBlock::_drawHint));
  add_overlay(_hint);
  set_overlay_pass_through(_hint, true);
  _chart.show();
}

void ChartBlock::setChart(const WarehouseChart& chart, std::function<void(int)> onBucketTap) {
  // The adjustment lives exactly while the chart scrolls.
  if (chart.scrollable && !_adjustment) {
    // Starts at value 0 over 0..1. The changed signal covers later changes to bounds and page
    // size, and value_changed covers scrolling.
    _adjustment = Gtk::Adjustment::create(0, 0, 1, 1, 10, 1);
    _adjustmentChanges[0] = _adjustment->signal_value_changed().connect([this] { _updateHint(); });
    _adjustmentChanges[1] = _adjustment->signal_changed().connect([this] { _updateHint(); });
  } else if (!chart.scrollable && _adjustment) {
    // Disconnecting before the reset leaves no handlers tied to the dropped adjustment.
    for (auto& connection : _adjustmentChanges) connection.disconnect();
    _adjustment.reset();
  }
  LineChartInput input;
  input.buckets = chart.buckets;
  input.scrollable = chart.scrollable;
  // Null when the chart does not scroll.
  input.scrollAdjustment = _adjustment;
  input.labelStride = chart.labelStride;
  input.dailyAverages = chart.dailyAverages;
  input.lockedIndex = chart.lockedIndex;
  input.onBucketTap = std::move(onBucketTap);
  _chart.setInput(std::move(input));
  // Also hides the hint once the adjustment is gone.
  _updateHint();
}

void ChartBlock::setTheme(const AppTheme& theme) {
  _theme = theme;
  _chart.setTheme(theme);
  _hint.queue_draw();
}

void ChartBlock::setStrings(std::shared_ptr<const AppLocalizations> strings) { _chart.setStrings(std::move(strings)); }

void ChartBlock::_updateHint() {
  bool show = false;
  if (_adjustment) {
    // Pixels left to the right. Upper 800, page 300 and value 490 leave 10, which is more than 4,
    // so the hint shows; at value 497 only 3 remain and it hides.
    const double remaining = _adjustment->get_upper() - _adjustment->get_page_size() - _adjustment->get_value();
    show = remaining > kHintSlack;
  }
  // Changes visibility only when it differs, so repeated scroll events cause no extra work.
  if (show != _hint.get_visible()) _hint.set_visible(show);
}

bool ChartBlock::_drawHint(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = _hint.get_allocated_width();
  const double height = _hint.get_allocated_height();
  const Color background = _theme.scaffoldBackground;
  // The gradient runs from fully transparent at the left to the background at alpha 220/255 at the
  // right, fading the chart into the page.
  auto gradient = Cairo::LinearGradient::create(0, 0, width, 0);
  gradient->add_color_stop_rgba(0, background.red() / 255.0, background.green() / 255.0, background.blue() / 255.0,
                                0);
  gradient->add_color_stop_rgba(1, background.red() / 255.0, background.green() / 255.0, background.blue() / 255.0,
                                220 / 255.0);
  cr->set_source(gradient);
  cr->rectangle(0, 0, width, height);
  cr->fill();
  // A right chevron of 18 in the hint colour, in the middle.
  const Color hint = _theme.hintColor;
  cr->set_source_rgba(hint.red() / 255.0, hint.green() / 255.0, hint.blue() / 255.0, hint.alpha() / 255.0);
  cr->set_line_width(2);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  const double cx = width / 2, cy = height / 2;
  cr->move_to(cx - 2.5, cy - 5);
  cr->line_to(cx + 2.5, cy);
  cr->line_to(cx - 2.5, cy + 5);
  cr->stroke();
  return true;
}

}  // namespace kelvara
