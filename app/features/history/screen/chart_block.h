#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>

#include "app/core/app_theme.h"
#include "app/features/history/charts/line_chart_view.h"
#include "app/features/history/screen/warehouse_view_model.h"

namespace kelvara {

class AppLocalizations;

// The warehouse's line chart, 232 high. While it scrolls it owns the scroll adjustment and,
// while more than 4 px remain to the right, shades its right edge with a chevron that lets
// input through to the chart.
class ChartBlock final : public Gtk::Overlay {
 public:
  static constexpr int kHeight = 232;
  static constexpr int kHintWidth = 24;
  static constexpr double kHintSlack = 4;

  ChartBlock(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme);

  void setChart(const WarehouseChart& chart, std::function<void(int)> onBucketTap);
  void setTheme(const AppTheme& theme);
  void setStrings(std::shared_ptr<const AppLocalizations> strings);

  const Glib::RefPtr<Gtk::Adjustment>& scrollAdjustment() const { return _adjustment; }
  bool hintShown() const { return _hint.get_visible(); }
  LineChartView& chart() { return _chart; }

 private:
  void _updateHint();
  bool _drawHint(const Cairo::RefPtr<Cairo::Context>& cr);

  AppTheme _theme;
  LineChartView _chart;
  Gtk::DrawingArea _hint;
  Glib::RefPtr<Gtk::Adjustment> _adjustment;
  sigc::connection _adjustmentChanges[2];
};

}  // namespace kelvara
