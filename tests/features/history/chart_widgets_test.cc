/*
 * Drives the history chart widgets inside offscreen GTK windows. It covers the line chart's
 * pointer handling, readout and paint counting, its scrolling width, the rank tile's labels, and
 * the tag bar chart's height request. pumpUntil and settleWidgets run the GLib main loop so layout
 * and painting finish before any assertion. ShownChart wraps a chart in a window and waits for its
 * first paint. Pointer input reaches the chart in two ways: directly through handlePointer, or as
 * synthesized GDK events sent to its drawing area, which goes through the widget's own gesture
 * handling. SetUp turns animations off so states are reached without waiting on transitions.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/settings.h>
#include <pango/pango.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/core/app_theme.h"
#include "app/features/history/charts/line_chart_view.h"
#include "app/features/history/charts/rank_tile.h"
#include "app/features/history/charts/tag_bar_chart.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/fake_time.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

using testing::localInstant;

// Runs the main loop (waking at least every 10 ms) until `done` holds; generous, never timed.
template <typename Done>
void pumpUntil(Done done) {
  // The do-nothing timeout gives the blocking iteration below a source that fires every 10 ms.
  // This makes sure done() is rechecked even when nothing else is pending.
  const guint wake = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // The loop is capped at 3000 iterations and ends as soon as done() holds. If the condition never
  // holds it returns silently, and the caller's own assertion reports the failure.
  for (int i = 0; i < 3000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
  // Removing the timeout keeps it from waking main loops that later tests run.
  g_source_remove(wake);
}

// Lets GTK lay out and paint everything queued: a few frames' worth of the loop.
void settleWidgets() {
  int rounds = 0;
  // This is a fixed ten iterations rather than a condition, which gives queued resize and draw
  // work several turns to run.
  pumpUntil([&] { return ++rounds > 10; });
}

class ChartWidgetsTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(kelvara::testing::initGtkForTests());
    // With GTK animations off, transitions finish at once, so tests never wait on an animation
    // frame.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  }
  AppTheme theme = buildAppTheme(Brightness::light);
  std::shared_ptr<const AppLocalizations> en = appStringsFor("en");
};

// A line chart shown in an offscreen window of `width` × 260, painted once with `input`.
struct ShownChart {
  ShownChart(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme, int width,
             const LineChartInput& input)
      : chart(std::move(strings), theme) {
    // Only the width varies per test; the height is fixed at 260.
    window.set_size_request(width, 260);
    window.add(chart);
    window.show_all();
    chart.setInput(input);
    // Waiting for the first chart paint makes currentLayout reflect this input before the test
    // reads it.
    pumpUntil([&] { return chart.chartPaintCount() > 0; });
  }
  // Members are destroyed in reverse order, so window goes before chart. Detaching the chart first
  // keeps the window's destruction from acting on a child it does not own.
  ~ShownChart() { window.remove(); }

  // chart is declared before window, so it is already constructed when the constructor body adds
  // it.
  LineChartView chart;
  Gtk::OffscreenWindow window;
};

TEST_F(ChartWidgetsTest, ATapSetsTheReadoutAndCallsBackOnceLeavingKeepsTheLock) {

  std::vector<int> taps;
  LineChartInput input;
  input.buckets = {{"3/9", 2, false, false}, {"3/10", 5, false, true}, {"3/11", 0, true, false}};
  input.dailyAverages = std::vector<double>{2, 2.5, 0};
  input.lockedIndex = 0;
  input.onBucketTap = [&](int index) { taps.push_back(index); };
  ShownChart shown(en, theme, 428, input);
  LineChartView& chart = shown.chart;
  ASSERT_GT(chart.chartPaintCount(), 0);

  const auto layout = chart.currentLayout();
  // Three buckets give only two points, because the last one is a future slot with no dot.
  ASSERT_EQ(layout.points.size(), 2u);
  // A tap 3 px off the dot's x still counts as a hit on bucket 1 and reports index 1 once.
  chart.handlePointer(LineChartView::Pointer::tapUp, layout.points[1].x + 3);
  EXPECT_EQ(taps, (std::vector<int>{1}));
  EXPECT_EQ(chart.readout(), (ReadoutHit{1, 5}));
  // The label has no line breaks, so it shows as is, and the average 2.5 is dailyAverages[1].
  EXPECT_EQ(chart.readoutText(), "3/10  ·  🍅  5  ·  Daily avg 🍅 2.5");

  // New inputs keep the readout.
  input.lockedIndex = 1;
  // Replacing the input, even with a new lockedIndex, leaves the readout as it was.
  chart.setInput(input);
  EXPECT_EQ(chart.readout(), (ReadoutHit{1, 5}));

  // A future slot has no dot: a tap there clears the readout and reports nothing.
  chart.handlePointer(LineChartView::Pointer::tapUp, layout.xOf(2));
  EXPECT_EQ(chart.readout(), std::nullopt);
  EXPECT_EQ(taps, (std::vector<int>{1}));

  // Hovering then leaving clears the readout. The dot at index 1 stays marked locked, because
  // lockedIndex is 1 since the last setInput.
  chart.handlePointer(LineChartView::Pointer::move, layout.points[0].x);
  chart.handlePointer(LineChartView::Pointer::leave, 0);
  EXPECT_EQ(chart.readout(), std::nullopt);
  EXPECT_EQ(chart.currentLayout().dots[1], DotKind::locked);
  chart.handlePointer(LineChartView::Pointer::move, layout.points[0].x);
  // The end of a pan also clears the readout, and neither move nor panEnd adds a tap.
  chart.handlePointer(LineChartView::Pointer::panEnd, layout.points[0].x);
  EXPECT_EQ(chart.readout(), std::nullopt);
  EXPECT_EQ(taps, (std::vector<int>{1}));
}

// Sends a pointer event to the chart's drawing area, as the display would.
void sendToChart(Gtk::Widget& area, GdkEventType type, double x, guint32 time) {
  // The window reference taken below is the one gdk_event_free releases, which is why each branch
  // refs the window.
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = gtk_widget_get_window(area.gobj());
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.x = x;
    // y is fixed mid-chart; only x decides which bucket is hit.
    event->motion.y = 50;
    event->motion.time = time;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.button = 1;
    event->button.x = x;
    event->button.y = 50;
    event->button.time = time;
  }
  // GTK 3 gestures look at an event's device, so each synthetic event gets the default seat's
  // pointer.
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  // The event goes straight to the widget, with no display round trip, so the chart's gestures see
  // it at once.
  gtk_widget_event(area.gobj(), event);
  gdk_event_free(event);
}

TEST_F(ChartWidgetsTest, PressesAreTapsPansOrLongPresses) {
  std::vector<int> taps;
  LineChartInput input;
  input.buckets = {{"1", 1, false, false}, {"2", 3, false, false}};
  input.onBucketTap = [&](int index) { taps.push_back(index); };
  ShownChart shown(en, theme, 428, input);
  auto children = shown.chart.get_children();
  // The drawing area is the third child, after the readout and the divider.
  ASSERT_EQ(children.size(), 3u);  // readout, divider, chart
  Gtk::Widget& area = *children[2];
  const double dot = shown.chart.currentLayout().points[1].x;

  sendToChart(area, GDK_BUTTON_PRESS, dot, 1000);
  // Press and release are 100 ms apart and drift 2 px, which is still read as a tap on bucket 1.
  sendToChart(area, GDK_BUTTON_RELEASE, dot + 2, 1100);
  EXPECT_EQ(taps, (std::vector<int>{1}));
  EXPECT_EQ(shown.chart.readout(), (ReadoutHit{1, 3}));

  // Held: the readout follows the press, and the end of the long press clears it.
  sendToChart(area, GDK_BUTTON_PRESS, dot, 2000);
  EXPECT_EQ(shown.chart.readout(), (ReadoutHit{1, 3}));
  // Holding for 800 ms makes this a long press. Its release clears the readout and records no tap.
  sendToChart(area, GDK_BUTTON_RELEASE, dot, 2800);
  EXPECT_EQ(shown.chart.readout(), std::nullopt);

  // Dragged: the end of the pan clears it.
  sendToChart(area, GDK_BUTTON_PRESS, dot, 3000);
  // 60 px of motion between press and release makes the gesture a pan, not a tap.
  sendToChart(area, GDK_MOTION_NOTIFY, dot - 60, 3050);
  sendToChart(area, GDK_BUTTON_RELEASE, dot - 60, 3100);
  EXPECT_EQ(shown.chart.readout(), std::nullopt);
  EXPECT_EQ(taps, (std::vector<int>{1}));
}

TEST_F(ChartWidgetsTest, MovingBetweenDotsRedrawsOnlyTheReadout) {
  LineChartInput input;
  input.buckets = {{"1", 1, false, false}, {"2", 3, false, false}, {"3", 2, false, false}};
  ShownChart shown(en, theme, 428, input);
  LineChartView& chart = shown.chart;
  // Letting initial layout and painting finish first means the baseline counts only paints caused
  // by this test.
  settleWidgets();
  const int paints = chart.chartPaintCount();
  const auto layout = chart.currentLayout();
  for (const auto& point : layout.points) {
    const int readoutPaints = chart.readoutPaintCount();
    chart.handlePointer(LineChartView::Pointer::move, point.x);
    // Each move onto a dot has to repaint the readout area.
    pumpUntil([&] { return chart.readoutPaintCount() > readoutPaints; });
    EXPECT_GT(chart.readoutPaintCount(), readoutPaints);
  }
  settleWidgets();
  EXPECT_EQ(chart.readout(), (ReadoutHit{2, 2}));
  // An unchanged chart paint count shows that hover updates redrew only the readout.
  EXPECT_EQ(chart.chartPaintCount(), paints);

  // New values do repaint the chart.
  input.buckets[0].value = 4;
  chart.setInput(input);
  pumpUntil([&] { return chart.chartPaintCount() > paints; });
  EXPECT_GT(chart.chartPaintCount(), paints);
}

TEST_F(ChartWidgetsTest, TheScrollingFormIsAsWideAsItsSlots) {
  LineChartInput input;
  // Values cycle 0, 1, 2, 3 over the 13 slots.
  for (int i = 0; i < 13; ++i) input.buckets.push_back({std::to_string(i), static_cast<double>(i % 4), false, false});
  input.scrollable = true;
  // The adjustment starts with range 0 to 1; the chart widens it to fit its content.
  input.scrollAdjustment = Gtk::Adjustment::create(0, 0, 1);
  ShownChart shown(en, theme, 360, input);
  // In the scrolling form, the plot's right edge comes from the slot count, not from the 360 px
  // window width.
  EXPECT_EQ(shown.chart.currentLayout().plotRight, scrollingChartWidth(13));
  // An upper bound above 700 shows that the content is wider than the window, so there is
  // something to scroll.
  EXPECT_GT(input.scrollAdjustment->get_upper(), 700);
}

TEST_F(ChartWidgetsTest, RankTilesShowTitlesStatusAndParents) {
  RankRow child;
  child.rank = 2;
  child.title = "Draft";
  child.count = 3;
  child.createdAt = localInstant(2026, 3, 9, 8, 5);
  child.parentTitle = "Report";
  child.parentTags = {"工作"};
  // The default ClockStyle still gives a 24-hour time of 08:05 in the status line.
  RankTile tile(en, ClockStyle{}, theme, child);
  Gtk::OffscreenWindow window;
  window.add(tile);
  window.show_all();
  settleWidgets();
  EXPECT_EQ(tile.titleLabel().get_text(), "Draft");
  EXPECT_EQ(tile.statusLabel().get_text(), "○ Open  ·  Added 3/9 08:05");
  EXPECT_TRUE(tile.parentLabel().get_visible());
  // The parent line shows the parent's tags before its title, after an arrow.
  EXPECT_EQ(tile.parentLabel().get_text(), "↳ #工作 Report");

  RankRow own = child;
  own.parentTitle.reset();
  own.parentTags.clear();
  own.tags = {"work"};
  own.isCompleted = true;
  // With no parent and tags of its own, the tags move into the title and the parent label hides.
  tile.setRow(own);
  // Swapping the strings re-renders the status in Chinese. It has no completion part, because
  // completedAt was never set.
  tile.setStrings(appStringsFor("zh"));
  EXPECT_EQ(tile.titleLabel().get_text(), "#work Draft");
  EXPECT_EQ(tile.statusLabel().get_text(), "✓ 已完成  ·  添加 3/9 08:05");
  EXPECT_FALSE(tile.parentLabel().get_visible());
  window.remove();
}

TEST_F(ChartWidgetsTest, TagBarChartAsksForOneRowPerSlice) {
  TagBarChart chart(en, theme);
  Gtk::OffscreenWindow window;
  window.set_size_request(360, -1);
  window.add(chart);
  chart.setSlices({{"work", 3}, {std::nullopt, 1}});
  window.show_all();
  settleWidgets();
  int width = 0, height = 0;
  chart.get_size_request(width, height);
  // Two slices ask for at least 20 px each.
  EXPECT_GE(height, 2 * 20);
  // A single slice with a zero count asks for no rows at all.
  chart.setSlices({{"work", 0}});
  chart.get_size_request(width, height);
  EXPECT_LE(height, 1);  // GTK 3 keeps at least 1 px of a requested 0
  window.remove();
}

}  // namespace
}  // namespace kelvara
