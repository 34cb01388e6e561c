/*
 * Paints the history charts onto opaque ARGB32 cairo image surfaces and samples single pixels,
 * comparing them with light-theme colours or with blends computed by `over`. Text drawing is
 * switched off so glyphs cannot land on the sampled points. The tests cover the line chart's dots,
 * dashed ring, area fill and future slots, the axis strip drawn over scrolled content, tag bar
 * fills and rank badges.
 */
#include <gtest/gtest.h>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/app_theme.h"
#include "app/features/history/charts/chart_painting.h"
#include "app/features/history/charts/line_chart_painter.h"
#include "app/features/history/charts/rank_tile.h"
#include "app/features/history/charts/tag_bar_chart.h"

namespace kelvara {
namespace {

// An opaque canvas on the page background, probed pixel by pixel (text is switched off).
class Canvas {
 public:
  Canvas(int width, int height, Color background)
      : surface(Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height)), cr(Cairo::Context::create(surface)) {
    setSourceColor(cr, background);
    cr->paint();
  }
  Color at(double x, double y) {
    // The surface is flushed so any drawing cairo has not written out yet is in memory before it
    // is read.
    surface->flush();
    // Coordinates are truncated to whole pixels, and each row is found through the stride, which
    // can be wider than width × 4 bytes.
    const auto* row = reinterpret_cast<const uint32_t*>(surface->get_data() + static_cast<int>(y) * surface->get_stride());
    return Color(row[static_cast<int>(x)]);
  }

  Cairo::RefPtr<Cairo::ImageSurface> surface;
  Cairo::RefPtr<Cairo::Context> cr;
};

// `top` over `bottom` at `alpha` out of 255, as cairo blends an opaque canvas.
Color over(Color bottom, Color top, int alpha) {
  // Each channel moves alpha/255 of the way toward `top`, rounded to the nearest integer. For a
  // bottom of 255, a top of 0 and alpha 20, the result is 255 − 20 = 235.
  const auto mix = [&](int b, int t) { return static_cast<int>(std::lround(b + (t - b) * alpha / 255.0)); };
  return Color::fromArgb(255, mix(bottom.red(), top.red()), mix(bottom.green(), top.green()),
                         mix(bottom.blue(), top.blue()));
}

// Only red, green and blue are compared; alpha is ignored because the canvas is opaque.
void expectNear(Color actual, Color expected, int tolerance, const std::string& where) {
  EXPECT_NEAR(actual.red(), expected.red(), tolerance) << where;
  EXPECT_NEAR(actual.green(), expected.green(), tolerance) << where;
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << where;
}

LineChartParts withoutText(LineChartParts parts) {
  parts.text = false;
  return parts;
}

class ChartPaintersTest : public ::testing::Test {
 public:
  AppTheme theme = buildAppTheme(Brightness::light);
  ChartColors colors = ChartColors::of(theme);
};

TEST_F(ChartPaintersTest, DotsRingDashesAndTheAreaBlend) {
  // The dash and gap thresholds below test only the green channel, which depends on this exact
  // primary.
  ASSERT_EQ(colors.primary, Color(0xFFE5483B));
  // Slots of 100 px from x = 28; the plot is 200 px high, its top value 4.
  const std::vector<ChartBucket> buckets = {{"a", 4, false, false}, {"b", 4, false, false}, {"c", 2, false, true},
                                            {"d", 0, true, false}, {"e", 0, true, false}};
  // Slots are 100 px wide from x = 28 and four units fill 192 px, so grid lines fall at y = 200,
  // 152, 104, 56 and 8.
  const auto layout = layoutLineChart(buckets, std::nullopt, std::nullopt, 528, 238);
  Canvas canvas(528, 238, colors.pageBackground);
  paintLineChart(canvas.cr, layout, buckets, colors, withoutText(LineChartParts::full()));

  EXPECT_EQ(canvas.at(layout.points[0].x, layout.points[0].y + 1), colors.primary);  // plain dot
  EXPECT_EQ(canvas.at(layout.points[2].x, layout.points[2].y), colors.primary);      // current dot's fill
  // The ring of the current dot: dashes of 4 every 7 along the arc from its rightmost point.
  const ChartPoint centre = layout.points[2];
  const auto onRing = [&](double arc) {
    // An arc length along a radius-7 ring equals 7 × angle, so dashes of 4 every 7 cover arcs 7–11
    // and 14–18. Arcs 9 and 16 fall in dashes, and 12.5 and 19.5 fall in gaps.
    const double angle = arc / 7;
    return canvas.at(centre.x + 7 * std::cos(angle), centre.y + 7 * std::sin(angle));
  };
  for (double dash : {9.0, 16.0}) EXPECT_LT(onRing(dash).green(), 0xB0) << "dash at " << dash;
  for (double gap : {12.5, 19.5}) EXPECT_GT(onRing(gap).green(), 0xD8) << "gap at " << gap;
  // Under the line, between grid lines: primary at alpha 20 over the page.
  expectNear(canvas.at(128, 125), over(colors.pageBackground, colors.primary, 20), 2, "area");
  // Future slots: no dot, no area.
  EXPECT_EQ(canvas.at(378, 199 - 4), colors.pageBackground);
  EXPECT_EQ(canvas.at(478, 125), colors.pageBackground);
}

TEST_F(ChartPaintersTest, LockedDotHasItsOutline) {
  const std::vector<ChartBucket> buckets = {{"a", 2, false, true}};
  // The lock index 0 marks the only bucket as locked.
  const auto layout = layoutLineChart(buckets, std::nullopt, 0, 128, 238);
  Canvas canvas(128, 238, colors.pageBackground);
  paintLineChart(canvas.cr, layout, buckets, colors, withoutText(LineChartParts::full()));
  const ChartPoint dot = layout.points[0];
  EXPECT_EQ(canvas.at(dot.x, dot.y), colors.primary);
  // The outline is sampled 6.5 px above the centre; the wide tolerance allows for its antialiased
  // edge.
  expectNear(canvas.at(dot.x, dot.y - 6.5), colors.onSurface, 60, "outline");
}

TEST_F(ChartPaintersTest, TheAxisStripKeepsTheBackgroundOverScrolledContent) {
  std::vector<ChartBucket> buckets;
  for (int i = 0; i < 14; ++i) buckets.push_back({std::to_string(i), 4, false, false});
  // 14 buckets give a content width of 28 + 14 × 56 = 812, wider than the 300 px canvas.
  const double contentWidth = scrollingChartWidth(14);
  const auto content = layoutLineChart(buckets, std::nullopt, std::nullopt, contentWidth, 238);
  Canvas canvas(300, 238, colors.pageBackground);
  canvas.cr->save();
  // Canvas x = 10 then shows content x = 210, which lies inside the area fill.
  canvas.cr->translate(-200, 0);  // scrolled by 200 px
  paintLineChart(canvas.cr, content, buckets, colors, withoutText(LineChartParts::scrolled()));
  canvas.cr->restore();
  const Color area = over(colors.pageBackground, colors.primary, 20);
  expectNear(canvas.at(10, 125), area, 2, "content before the strip");

  // The strip is cleared to the page colour first, then its own 28 px layout paints the axis parts
  // on top.
  canvas.cr->rectangle(0, 0, 28, 238);
  setSourceColor(canvas.cr, colors.pageBackground);
  canvas.cr->fill();
  const auto strip = layoutLineChart(buckets, std::nullopt, std::nullopt, 28, 238);
  paintLineChart(canvas.cr, strip, buckets, colors, withoutText(LineChartParts::axisStrip()));
  for (double x : {1.0, 10.0, 27.0}) EXPECT_EQ(canvas.at(x, 125), colors.pageBackground) << x;
  expectNear(canvas.at(40, 125), area, 2, "content beside the strip");
  EXPECT_NE(canvas.at(10, 199), colors.pageBackground);  // the frame line runs under the strip
}

TEST_F(ChartPaintersTest, TagFillsEndAtTheirShareAndTheUntaggedBarIsGrey) {
  const std::vector<TagSlice> slices = {{"work", 4}, {"home", 2}, {std::nullopt, 4}};
  // Track colour is hint at alpha 30 over the page. Fills are primary at alpha 180 over the track,
  // except the untagged row, which is hint at alpha 140.
  const double width = 338;  // a 200 px track from x = 88
  const auto layout = layoutTagBars(slices, width, 16);
  Canvas canvas(338, static_cast<int>(layout.height), colors.pageBackground);
  paintTagBars(canvas.cr, layout, slices, colors, "No tag", false);
  const Color track = over(colors.pageBackground, colors.hint, 30);
  const auto middle = [&](size_t row) { return layout.rows[row].top + layout.rows[row].height / 2; };
  // "work" has the largest count, so its fill spans the whole track; x = 283 is 5 px before the
  // track's end.
  expectNear(canvas.at(88 + 195, middle(0)), over(track, colors.primary, 180), 2, "full fill");
  // A count of 2 against a largest count of 4 fills 100 px, so x = 183 is inside the fill and x =
  // 193 is past it.
  expectNear(canvas.at(88 + 95, middle(1)), over(track, colors.primary, 180), 2, "half fill");
  expectNear(canvas.at(88 + 105, middle(1)), track, 2, "track after the half fill");
  expectNear(canvas.at(88 + 100, middle(2)), over(track, colors.hint, 140), 2, "untagged fill");
}

TEST_F(ChartPaintersTest, BadgesRingOpenTodosAndFillCompletedOnes) {
  struct Case {
    int rank;
    bool completed;
    Color ring;    // at the top of the circle
    Color centre;
  };
  const Color background = colors.pageBackground;
  // Open ranks 1 to 3 expect their own fixed ring colours, and rank 5 expects the theme hint.
  // Completed ranks 1 and 3 expect their colour at alpha 40 over the page at both sample points,
  // while completed rank 4 expects surfaceContainerHighest.
  const std::vector<Case> cases = {
      {1, false, Color(0xFFFFC107), background},
      {2, false, Color(0xFF9E9E9E), background},
      {3, false, Color(0xFF795548), background},
      {5, false, colors.hint, background},
      {1, true, over(background, Color(0xFFFFC107), 40), over(background, Color(0xFFFFC107), 40)},
      {3, true, over(background, Color(0xFF795548), 40), over(background, Color(0xFF795548), 40)},
      {4, true, colors.surfaceContainerHighest, colors.surfaceContainerHighest},
  };
  // Each badge is painted on its own 22 × 22 canvas. The ring is sampled at the top edge (11, 0)
  // with a loose tolerance, and the centre at (11, 11).
  for (const auto& c : cases) {
    RankRow row;
    row.rank = c.rank;
    row.isCompleted = c.completed;
    Canvas canvas(22, 22, background);
    paintRankBadge(canvas.cr, row, colors, false);
    const std::string where = "rank " + std::to_string(c.rank) + (c.completed ? " done" : " open");
    expectNear(canvas.at(11, 0), c.ring, 25, where + " ring");
    expectNear(canvas.at(11, 11), c.centre, 2, where + " centre");
  }
}

}  // namespace
}  // namespace kelvara
