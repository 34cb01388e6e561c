#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/app_theme.h"
#include "app/features/history/charts/chart_colors.h"
#include "app/features/history/charts/line_chart_layout.h"
#include "app/features/history/charts/line_chart_readout.h"
#include "app/features/history/history_values.h"

namespace kelvara {

class AppLocalizations;

// What the owner gives the line chart; it rebuilds the chart by setting new inputs.
struct LineChartInput {
  std::vector<ChartBucket> buckets;  // oldest first, future ones last
  bool scrollable = false;
  Glib::RefPtr<Gtk::Adjustment> scrollAdjustment;  // the scrolling form's, owned by the caller
  std::optional<int> labelStride;
  std::optional<std::vector<double>> dailyAverages;
  std::optional<int> lockedIndex;
  std::function<void(int)> onBucketTap;
};

// The warehouse's pomodoros per bucket as a line with dots, under a one-line readout of the
// touched bucket. A tap on a dot reports its bucket. The owner bounds its height.
class LineChartView final : public Gtk::Box {
 public:
  // Pointer input, as the chart's event handlers pass it on (tests call it directly).
  enum class Pointer { move, tapUp, leave, longPressEnd, panEnd };

  LineChartView(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme);
  ~LineChartView() override;

  // New inputs keep the readout; changed values animate for 150 ms.
  void setInput(LineChartInput input);
  void setTheme(const AppTheme& theme);
  void setStrings(std::shared_ptr<const AppLocalizations> strings);

  void handlePointer(Pointer kind, double x);

  const std::optional<ReadoutHit>& readout() const { return _readout; }
  std::string readoutText() const;
  // How often the chart itself has been rendered; showing it again, with the touch
  // indicator on top, reuses that picture.
  int chartPaintCount() const { return _chartPaints; }
  int readoutPaintCount() const { return _readoutPaints; }
  // The chart's layout at its current size and animation step.
  LineChartLayout currentLayout() const;

 private:
  class ChartArea;
  class StripArea;

  void _rebuildForm();
  void _setReadout(std::optional<ReadoutHit> hit);
  void _showReadoutText();
  std::vector<ChartBucket> _animatedBuckets() const;
  bool _onAnimationTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  bool _onFadeTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void _setFade(double t);
  void _redrawChart();
  void _paintTouchIndicator(const Cairo::RefPtr<Cairo::Context>& cr, const LineChartLayout& layout);

  std::shared_ptr<const AppLocalizations> _strings;
  ChartColors _colors;
  LineChartInput _input;
  std::vector<double> _fromValues;  // the values an animation starts from
  double _animation = 1;            // 0 … 1
  gint64 _animationStart = 0;
  guint _tick = 0;
  std::optional<ReadoutHit> _readout;
  std::string _readoutIdentity;
  int _chartPaints = 0;
  int _readoutPaints = 0;
  bool _shownScrollable = false;
  bool _built = false;

  // The readout line and the one it replaces, cross-fading into each other.
  Gtk::Overlay _readoutLayer;
  Gtk::Label _readoutLabels[2];
  int _readoutFront = 0;
  gint64 _fadeStart = 0;
  guint _fadeTick = 0;
  Gtk::DrawingArea _divider;
  Gtk::ScrolledWindow _scroller;
  Gtk::Overlay _scrollOverlay;  // the scroller under the axis strip
  std::unique_ptr<ChartArea> _chart;
  std::unique_ptr<StripArea> _strip;
};

}  // namespace kelvara
