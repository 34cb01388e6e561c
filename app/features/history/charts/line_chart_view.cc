/*
 * A GTK box that shows the readout line, a divider and the line chart, the chart either fitted to
 * the width or inside a horizontal scroller with a fixed y-axis strip laid over it. setInput
 * stores the buckets, reshapes the widgets through _rebuildForm and, when the values change,
 * animates from the values on screen to the new ones on the frame clock; _animatedBuckets gives
 * the blend that both areas paint. The chart area keeps its rendering in an image surface and
 * draws the touch indicator on top, so a readout change never re-renders the chart. Pointer input
 * becomes readout hits, and a new readout cross-fades between two stacked labels.
 */
#include "app/features/history/charts/line_chart_view.h"

#include <gdkmm/frameclock.h>
#include <cairomm/surface.h>
#include <gtkmm/settings.h>
#include <pango/pango.h>

#include <algorithm>
#include <cmath>

#include "app/features/history/charts/chart_painting.h"
#include "app/features/history/charts/line_chart_painter.h"

namespace kelvara {

using namespace line_chart;

namespace {

// The readout fade lasts 160 ms, and the value animation 150 ms, counted in frame-clock
// microseconds.
constexpr int kReadoutFadeMs = 160;
constexpr gint64 kAnimationMicros = 150'000;
// A press that moves more than 8 px is a pan; one held 500 ms or longer without panning is a long
// press.
constexpr double kPanDistance = 8;
constexpr guint32 kLongPressMs = 500;
constexpr int kDividerAlpha = 120;
constexpr int kIndicatorAlpha = 110;

bool animationsEnabled() {
  auto settings = Gtk::Settings::get_default();
  return settings && settings->property_gtk_enable_animations().get_value();
}

// Pango colour channels are 16-bit: multiplying by 257 maps 255 to 65535 and 0 to 0.
guint16 channel(int value) { return static_cast<guint16>(value * 257); }

// Pango ranges are byte offsets into the UTF-8 text, which is why callers pass string sizes.
void insertAttribute(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

void insertColor(PangoAttrList* list, Color color, size_t start, size_t end) {
  insertAttribute(list, pango_attr_foreground_new(channel(color.red()), channel(color.green()), channel(color.blue())),
                  start, end);
}

}  // namespace

// The chart itself: paints the layout and passes pointer input on.
class LineChartView::ChartArea final : public Gtk::DrawingArea {
 public:
  explicit ChartArea(LineChartView& view) : _view(view) {
    // Without these event masks the drawing area receives no pointer motion, leave or button
    // events.
    add_events(Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK |
               Gdk::BUTTON_RELEASE_MASK);
    set_hexpand(true);
    set_vexpand(true);
  }

  // The chart is rendered once per change of inputs, size, colours or animation step; a
  // readout change only shows that picture again under a new touch indicator.
  void invalidate() {
    _stale = true;
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int width = get_allocated_width();
    const int height = get_allocated_height();
    const int scale = get_scale_factor();
    const auto layout = _view.currentLayout();
    // A new rendering is made only when invalidated, or when the allocation or scale factor no
    // longer fits the cached surface.
    if (_stale || !_picture || _picture->get_width() != width * scale || _picture->get_height() != height * scale) {
      _picture = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
      // The device scale lets the chart paint in logical pixels on a surface of device pixels: a
      // 300×200 area at scale 2 gets a 600×400 surface.
      cairo_surface_set_device_scale(_picture->cobj(), scale, scale);
      auto picture = Cairo::Context::create(_picture);
      paintLineChart(picture, layout, _view._animatedBuckets(), _view._colors,
                     _view._input.scrollable ? LineChartParts::scrolled() : LineChartParts::full());
      _stale = false;
      // _chartPaints counts real renderings, not every draw.
      ++_view._chartPaints;
    }
    cr->set_source(_picture, 0, 0);
    cr->paint();
    // The indicator is painted on every draw over the cached picture, so a readout change needs
    // only a queue_draw.
    _view._paintTouchIndicator(cr, layout);
    return true;
  }
  bool on_motion_notify_event(GdkEventMotion* event) override {
    // Once a press moves past 8 px, the gesture stays a pan until release.
    if (_pressed && std::hypot(event->x - _pressX, event->y - _pressY) > kPanDistance) _panned = true;
    // Hovering updates the readout too, whether pressed or not.
    _view.handlePointer(Pointer::move, event->x);
    return true;
  }
  bool on_leave_notify_event(GdkEventCrossing*) override {
    _view.handlePointer(Pointer::leave, 0);
    return true;
  }
  bool on_button_press_event(GdkEventButton* event) override {
    // Double and triple clicks also come as press events; only a plain press starts a gesture.
    if (event->type != GDK_BUTTON_PRESS) return true;
    _pressed = true;
    _panned = false;
    _pressX = event->x;
    _pressY = event->y;
    _pressTime = event->time;
    _view.handlePointer(Pointer::move, event->x);
    return true;
  }
  bool on_button_release_event(GdkEventButton* event) override {
    if (!_pressed) return true;
    _pressed = false;
    if (_panned) {
      _view.handlePointer(Pointer::panEnd, event->x);
    } else if (event->time - _pressTime >= kLongPressMs) {
      _view.handlePointer(Pointer::longPressEnd, event->x);
    } else {
      _view.handlePointer(Pointer::tapUp, event->x);
    }
    return true;
  }

 private:
  LineChartView& _view;
  Cairo::RefPtr<Cairo::ImageSurface> _picture;
  bool _stale = true;
  bool _pressed = false;
  bool _panned = false;
  double _pressX = 0, _pressY = 0;
  guint32 _pressTime = 0;
};

// The scrolling form's fixed y-axis strip over the page background; it takes no input.
class LineChartView::StripArea final : public Gtk::DrawingArea {
 public:
  explicit StripArea(LineChartView& view) : _view(view) {
    // As wide as the y-label column and pinned to the left edge of the overlay.
    set_size_request(static_cast<int>(kLeftLabelWidth), -1);
    set_halign(Gtk::ALIGN_START);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    setSourceColor(cr, _view._colors.pageBackground);
    cr->paint();
    const auto buckets = _view._animatedBuckets();
    // The strip lays out its own chart 28 px wide from the same animated buckets at its own
    // height, so its labels follow the grid.
    const auto layout = layoutLineChart(buckets, std::nullopt, std::nullopt, kLeftLabelWidth, get_allocated_height());
    paintLineChart(cr, layout, buckets, _view._colors, LineChartParts::axisStrip());
    return true;
  }

 private:
  LineChartView& _view;
};

LineChartView::LineChartView(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      _strings(std::move(strings)),
      _colors(ChartColors::of(theme)),
      _chart(std::make_unique<ChartArea>(*this)),
      _strip(std::make_unique<StripArea>(*this)) {
  _readoutLayer.set_size_request(-1, static_cast<int>(kReadoutHeight));
  for (auto& label : _readoutLabels) {
    label.set_justify(Gtk::JUSTIFY_CENTER);
    label.set_halign(Gtk::ALIGN_CENTER);
    label.set_valign(Gtk::ALIGN_CENTER);
    label.set_single_line_mode(true);
    label.set_ellipsize(Pango::ELLIPSIZE_END);
  }
  // This handler only counts paints; connected before the default handler, it returns false so
  // normal drawing goes on.
  _readoutLayer.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        ++_readoutPaints;
        return false;
      },
      false);
  _readoutLayer.add(_readoutLabels[0]);
  _readoutLayer.add_overlay(_readoutLabels[1]);
  // The back label lets input through and starts transparent, so only the front label shows.
  _readoutLayer.set_overlay_pass_through(_readoutLabels[1], true);
  _readoutLabels[1].set_opacity(0);
  pack_start(_readoutLayer, Gtk::PACK_SHRINK);

  _divider.set_size_request(-1, 1);
  _divider.set_margin_top(static_cast<int>(kDividerGap));
  _divider.set_margin_bottom(static_cast<int>(kDividerGap));
  // The divider paints its whole 1 px height in the faded outline colour.
  _divider.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    setSourceColor(cr, _colors.outlineVariant.withAlpha(kDividerAlpha));
    cr->paint();
    return true;
  });
  pack_start(_divider, Gtk::PACK_SHRINK);

  _chart->set_hexpand(true);
  _chart->set_vexpand(true);

  _scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  _scrollOverlay.add(_scroller);
  _scrollOverlay.add_overlay(*_strip);
  // With false, pointer events over the label column go to the strip and do not reach the scrolled
  // chart underneath.
  _scrollOverlay.set_overlay_pass_through(*_strip, false);
  // The first form is built before the children are shown.
  _rebuildForm();
  show_all_children();
}

LineChartView::~LineChartView() {
  // Tick callbacks still pending are removed so they never run against a destroyed view.
  if (_tick) remove_tick_callback(_tick);
  if (_fadeTick) _readoutLayer.remove_tick_callback(_fadeTick);
}

void LineChartView::_rebuildForm() {
  // Nothing changes when the form on screen already matches the input.
  if (_built && _shownScrollable == _input.scrollable) return;
  if (_built) {
    if (_shownScrollable) {
      // The chart is taken out of the scroller so that the fixed form can pack it straight into
      // the box.
      _scroller.remove();
      remove(_scrollOverlay);
    } else {
      remove(*_chart);
    }
  }
  _built = true;
  _shownScrollable = _input.scrollable;
  if (_input.scrollable) {
    // In the scrolling form, the chart's width request from setInput is what makes the scroller
    // scroll.
    _scroller.add(*_chart);
    pack_start(_scrollOverlay, Gtk::PACK_EXPAND_WIDGET);
    _scrollOverlay.show_all();
  } else {
    pack_start(*_chart, Gtk::PACK_EXPAND_WIDGET);
    _chart->show();
  }
}

void LineChartView::setInput(LineChartInput input) {
  // The values on screen now, mid-animation included, become where the next animation starts.
  std::vector<double> shownValues;
  for (const auto& bucket : _animatedBuckets()) shownValues.push_back(bucket.value);
  _input = std::move(input);
  if (_input.scrollable && _input.scrollAdjustment) _scroller.set_hadjustment(_input.scrollAdjustment);
  // Scrolling asks 28 + 56 px per bucket, so 12 buckets ask for 700 px; the fixed form makes no
  // width request.
  _chart->set_size_request(_input.scrollable ? static_cast<int>(scrollingChartWidth(
                                                   static_cast<int>(_input.buckets.size())))
                                             : -1,
                           -1);
  _rebuildForm();

  // A different bucket count or any changed value counts as a change; equal input skips the
  // animation.
  bool changed = shownValues.size() != _input.buckets.size();
  for (size_t i = 0; !changed && i < shownValues.size(); ++i) changed = shownValues[i] != _input.buckets[i].value;
  // When animations are off or the widget is not realized, the new values show at once.
  if (changed && animationsEnabled() && get_realized()) {
    _fromValues = std::move(shownValues);
    _animation = 0;
    // A start of 0 lets the first tick take its own frame time as the start.
    _animationStart = 0;
    // An animation already running keeps its callback and starts over from the values on screen.
    if (!_tick) _tick = add_tick_callback(sigc::mem_fun(*this, &LineChartView::_onAnimationTick));
  } else {
    _animation = 1;
  }
  _showReadoutText();
  _redrawChart();
}

void LineChartView::setTheme(const AppTheme& theme) {
  _colors = ChartColors::of(theme);
  _showReadoutText();
  _divider.queue_draw();
  // The cached picture holds the old colours, so it has to be rendered again.
  _redrawChart();
}

void LineChartView::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  _strings = std::move(strings);
  _showReadoutText();
}

bool LineChartView::_onAnimationTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (_animationStart == 0) _animationStart = now;
  // Progress runs from 0 to 1 over 150 ms: 75 ms after the first tick gives 0.5.
  _animation = std::min(1.0, static_cast<double>(now - _animationStart) / kAnimationMicros);
  _redrawChart();
  if (_animation < 1) return true;
  // Returning false removes the callback, and clearing _tick lets the next change add a new one.
  _tick = 0;
  return false;
}

std::vector<ChartBucket> LineChartView::_animatedBuckets() const {
  std::vector<ChartBucket> buckets = _input.buckets;
  if (_animation >= 1) return buckets;
  for (size_t i = 0; i < buckets.size(); ++i) {
    // Buckets beyond the old ones grow from 0; each value moves linearly, so going from 2 to 6 at
    // 0.25 gives 3.
    const double from = i < _fromValues.size() ? _fromValues[i] : 0;
    buckets[i].value = from + (buckets[i].value - from) * _animation;
  }
  return buckets;
}

LineChartLayout LineChartView::currentLayout() const {
  return layoutLineChart(_animatedBuckets(), _input.labelStride, _input.lockedIndex, _chart->get_allocated_width(),
                         _chart->get_allocated_height());
}

void LineChartView::_redrawChart() {
  _chart->invalidate();
  // The strip keeps no cache and repaints from the animated buckets, which matters only while it
  // is shown.
  if (_shownScrollable) _strip->queue_draw();
}

void LineChartView::_paintTouchIndicator(const Cairo::RefPtr<Cairo::Context>& cr, const LineChartLayout& layout) {
  // An index beyond the shown points, as after a new input, draws nothing.
  if (!_readout || _readout->index < 0 || _readout->index >= static_cast<int>(layout.points.size())) return;
  const ChartPoint point = layout.points[static_cast<size_t>(_readout->index)];
  cr->save();
  setSourceColor(cr, _colors.outlineVariant);
  cr->set_line_width(1);
  // A 1 px vertical line through the point, snapped to the pixel centre, then a ring with the 10
  // px hit radius.
  cr->move_to(std::round(point.x) + 0.5, layout.plotTop);
  cr->line_to(std::round(point.x) + 0.5, layout.plotBottom);
  cr->stroke();
  setSourceColor(cr, _colors.primary.withAlpha(kIndicatorAlpha));
  cr->set_line_width(2);
  cr->arc(point.x, point.y, kHitDistance, 0, 2 * M_PI);
  cr->stroke();
  cr->restore();
}

void LineChartView::handlePointer(Pointer kind, double x) {
  // Leave, long-press end and pan end all clear the readout; only moves and taps look for a hit.
  if (kind == Pointer::leave || kind == Pointer::longPressEnd || kind == Pointer::panEnd) {
    _setReadout(std::nullopt);
    return;
  }
  const auto hit = lineChartHit(currentLayout(), x);
  if (!hit) {
    _setReadout(std::nullopt);
    return;
  }
  // The readout takes the target value, not the animated one, so it shows the final number even
  // mid-animation.
  _setReadout(ReadoutHit{*hit, _input.buckets[static_cast<size_t>(*hit)].value});
  // Only a short press without a pan reports the bucket as tapped.
  if (kind == Pointer::tapUp && _input.onBucketTap) _input.onBucketTap(*hit);
}

void LineChartView::_setReadout(std::optional<ReadoutHit> hit) {
  const std::string identity = readoutIdentity(hit);
  // An unchanged identity (same index, same value to two decimals) leaves the labels and the chart
  // as they are.
  if (identity == _readoutIdentity) return;
  _readout = hit;
  _readoutIdentity = identity;
  _showReadoutText();
  _chart->queue_draw();  // the touch indicator over the same picture
}

std::string LineChartView::readoutText() const {
  return joinReadout(lineChartReadout(*_strings, _input.buckets, _readout, _input.dailyAverages));
}

void LineChartView::_showReadoutText() {
  const auto runs = lineChartReadout(*_strings, _input.buckets, _readout, _input.dailyAverages);
  const std::string text = joinReadout(runs);
  Gtk::Label& front = _readoutLabels[_readoutFront];
  // There is nothing to fade when the front label already reads this text.
  if (front.get_text() == text) return;

  PangoAttrList* list = pango_attr_list_new();
  // The whole line gets the primary colour, 12 device units of size, weight 600 and line height
  // 1.2; the separator runs then get the hint colour over their byte ranges.
  insertColor(list, _colors.primary, 0, text.size());
  insertAttribute(list, pango_attr_size_new_absolute(12 * PANGO_SCALE), 0, text.size());
  insertAttribute(list, pango_attr_weight_new(static_cast<PangoWeight>(600)), 0, text.size());
  insertAttribute(list, pango_attr_line_height_new(1.2), 0, text.size());
  // The "tnum" feature asks the font for tabular figures, so digits keep equal widths as the
  // values change.
  insertAttribute(list, pango_attr_font_features_new("tnum"), 0, text.size());
  // The offset walks the runs in bytes, matching the joined text.
  size_t offset = 0;
  for (const auto& run : runs) {
    if (run.separator) insertColor(list, _colors.hint, offset, offset + run.text.size());
    offset += run.text.size();
  }
  Pango::AttrList attributes(list, false);

  // The back label becomes the front and takes the new text, while the old front fades out.
  _readoutFront = 1 - _readoutFront;
  Gtk::Label& back = _readoutLabels[_readoutFront];
  back.set_text(text);
  back.set_attributes(attributes);
  // Without animation the swap is instant: a fade of 1 shows only the new label.
  if (!animationsEnabled() || !get_realized()) {
    _setFade(1);
    return;
  }
  _fadeStart = 0;
  _setFade(0);
  // A fade already running keeps its callback; the start of 0 makes it restart from the next
  // frame.
  if (!_fadeTick) _fadeTick = _readoutLayer.add_tick_callback(sigc::mem_fun(*this, &LineChartView::_onFadeTick));
}

// The new line comes in on an ease-out curve while the old one goes on an ease-in curve.
void LineChartView::_setFade(double t) {
  // At t = 0.5 the new label is at 1 − 0.125 = 0.875 opacity and the old one at 1 − 0.125 = 0.875
  // as well.
  const double easeOut = 1 - std::pow(1 - t, 3);
  const double easeIn = std::pow(t, 3);
  _readoutLabels[_readoutFront].set_opacity(easeOut);
  _readoutLabels[1 - _readoutFront].set_opacity(1 - easeIn);
}

bool LineChartView::_onFadeTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (_fadeStart == 0) _fadeStart = now;
  // The 160 ms are turned into microseconds, so 80 ms in gives t = 0.5.
  const double t = std::min(1.0, static_cast<double>(now - _fadeStart) / (kReadoutFadeMs * 1000.0));
  _setFade(t);
  if (t < 1) return true;
  _fadeTick = 0;
  return false;
}

}  // namespace kelvara
