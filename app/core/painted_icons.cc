/*
 * Paints the four symbols with Cairo, using only fractions of the given width and height, so each
 * picture scales to any box. Every painter opens with beginPaint's save and ends with the matching
 * restore. The path helpers start with begin_new_path, so no segment of an earlier shape joins the
 * next one. fill and stroke take a keepPath flag, so one path can be filled and then outlined
 * without rebuilding it.
 */
#include "app/core/painted_icons.h"

#include <cmath>
#include <numbers>
#include <span>

#include "app/core/color.h"
#include "app/core/painted_icon_geometry.h"

namespace kelvara {
namespace {

using Ctx = Cairo::RefPtr<Cairo::Context>;
constexpr double kPi = std::numbers::pi;

// Color holds 0–255 channels and Cairo wants 0–1, so 0x46FFFFFF becomes white at alpha 70/255,
// about 0.27.
void setColor(const Ctx& cr, Color color) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                      color.alpha() / 255.0);
}

void fill(const Ctx& cr, Color color, bool keepPath = false) {
  setColor(cr, color);
  keepPath ? cr->fill_preserve() : cr->fill();
}

void stroke(const Ctx& cr, Color color, double width, bool keepPath = false) {
  setColor(cr, color);
  cr->set_line_width(width);
  keepPath ? cr->stroke_preserve() : cr->stroke();
}

// points must hold at least one point, because points[0] is read unconditionally.
void polygonPath(const Ctx& cr, std::span<const IconPoint> points) {
  cr->begin_new_path();
  cr->move_to(points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cr->line_to(points[i].x, points[i].y);
  cr->close_path();
}

// The arc of the ellipse inscribed in a width × height box centred on (cx, cy); angles are
// parametric, as for a circle stretched to the box. The line width is set after the path
// is built, so the stretch does not touch it.
void ellipseArcPath(const Ctx& cr, double cx, double cy, double width, double height, double start,
                    double sweep) {
  cr->begin_new_path();
  // The scale lives only between save and restore. Cairo keeps path coordinates in device space,
  // so the ellipse survives the restore while later strokes use the unscaled matrix.
  cr->save();
  cr->translate(cx, cy);
  cr->scale(width / 2, height / 2);
  // A unit circle in the scaled space becomes the ellipse with semi-axes width/2 and height/2.
  cr->arc(0, 0, 1, start, start + sweep);
  cr->restore();
}

void ovalPath(const Ctx& cr, double cx, double cy, double width, double height) {
  ellipseArcPath(cr, cx, cy, width, height, 0, 2 * kPi);
  cr->close_path();
}

void circlePath(const Ctx& cr, double cx, double cy, double radius) {
  cr->begin_new_path();
  cr->arc(cx, cy, radius, 0, 2 * kPi);
  cr->close_path();
}

// The corners run clockwise from the top right. Cairo draws a straight line from each arc's end to
// the next arc's start, and those lines form the four sides.
void roundedRectPath(const Ctx& cr, double left, double top, double right, double bottom, double radius) {
  cr->begin_new_path();
  cr->arc(right - radius, top + radius, radius, -kPi / 2, 0);
  cr->arc(right - radius, bottom - radius, radius, 0, kPi / 2);
  cr->arc(left + radius, bottom - radius, radius, kPi / 2, kPi);
  cr->arc(left + radius, top + radius, radius, kPi, 3 * kPi / 2);
  cr->close_path();
}

// Quadratic Bézier from the current point through control (qx, qy) to (x, y), as a cubic.
void quadTo(const Ctx& cr, double qx, double qy, double x, double y) {
  double x0 = 0, y0 = 0;
  // The caller must already have a current point, from a move_to or line_to.
  cr->get_current_point(x0, y0);
  // Each cubic control lies two thirds of the way from its end point towards the quadratic
  // control, which traces exactly the same curve.
  cr->curve_to(x0 + 2.0 / 3.0 * (qx - x0), y0 + 2.0 / 3.0 * (qy - y0), x + 2.0 / 3.0 * (qx - x),
               y + 2.0 / 3.0 * (qy - y), x, y);
}

// Every painter starts from the same state: anti-aliased, butt ends, mitred corners.
void beginPaint(const Ctx& cr) {
  cr->save();
  cr->set_antialias(Cairo::ANTIALIAS_DEFAULT);
  cr->set_line_cap(Cairo::LINE_CAP_BUTT);
  cr->set_line_join(Cairo::LINE_JOIN_MITER);
  // This save is left open, and each painter must end with cr->restore() to pop it.
  cr->set_miter_limit(4);
}

}  // namespace

void paintTomatoIcon(const Ctx& cr, double w, double h) {
  beginPaint(cr);
  // The body sits below the middle to leave room for the calyx centred at 0.26 h.
  const double cx = 0.5 * w, cy = 0.58 * h, rx = 0.42 * w, ry = 0.38 * h;
  polygonPath(cr, bumpedBlobPoints(cx, cy, rx, ry, kTomatoBumps));
  fill(cr, Color(0xFFE5483B), true);
  stroke(cr, Color(0xFFA51916), 0.07 * w);

  // The highlight is shifted up and left of centre by 0.4 rx and 0.45 ry.
  ovalPath(cr, cx - 0.4 * rx, cy - 0.45 * ry, 0.22 * w, 0.16 * h);
  fill(cr, Color(0x46FFFFFF));

  polygonPath(cr, starPoints(0.5 * w, 0.26 * h, 0.2 * w, 0.09 * w));
  fill(cr, Color(0xFF43A047), true);
  stroke(cr, Color(0xFF16501E), 0.012 * w);

  circlePath(cr, 0.5 * w, 0.26 * h, 0.045 * w);
  fill(cr, Color(0xFF16501E));
  cr->restore();
}

void paintPotatoIcon(const Ctx& cr, double w, double h) {
  beginPaint(cr);
  const double cx = 0.5 * w, cy = 0.56 * h, rx = 0.46 * w, ry = 0.32 * h;
  // u and v are fractions of the ellipse's full width and height. On a 24 box, (0.26, 0.05) gives
  // x = 12 + 22.08 × 0.26 ≈ 17.74 and y = 13.44 + 15.36 × 0.05 ≈ 14.21.
  auto spot = [&](double u, double v) { return IconPoint{cx + 2 * rx * u, cy + 2 * ry * v}; };
  const auto outline = bumpedBlobPoints(cx, cy, rx, ry, kPotatoBumps);

  polygonPath(cr, outline);
  fill(cr, Color(0xFFD9A463));
  for (auto [u, v] : {std::pair{-0.12, -0.3}, {0.26, 0.05}, {-0.26, 0.2}}) {
    const IconPoint c = spot(u, v);
    ovalPath(cr, c.x, c.y, 0.2 * w, 0.14 * h);
    fill(cr, Color(0x55C99A6B));
  }
  // The outline is traced again after the blotches, so its stroke covers any blotch that spills
  // past the edge.
  polygonPath(cr, outline);
  stroke(cr, Color(0xFF6B4A2B), 0.055 * w);
  for (auto [u, v] : {std::pair{-0.16, -0.06}, {0.14, 0.14}, {0.02, -0.16}, {-0.2, 0.16}}) {
    const IconPoint c = spot(u, v);
    circlePath(cr, c.x, c.y, 0.05 * w);
    fill(cr, Color(0xFF5A3D24));
  }
  cr->restore();
}

void paintBasketIcon(const Ctx& cr, double w, double h) {
  beginPaint(cr);
  const Color wicker(0xFFD6A24A);
  const Color edge(0xFF7A5326);
  // Fill, clip and stroke each consume the path, so the lambda rebuilds the same bowl every time.
  auto bowlPath = [&] {
    cr->begin_new_path();
    cr->move_to(0.16 * w, 0.5 * h);
    cr->line_to(0.84 * w, 0.5 * h);
    cr->line_to(0.76 * w, 0.86 * h);
    quadTo(cr, 0.5 * w, 0.9 * h, 0.24 * w, 0.86 * h);
    cr->close_path();
  };
  bowlPath();
  fill(cr, wicker);

  // The clip is kept inside save and restore, so the weave strips stay within the bowl and the
  // clip is gone before the outline.
  cr->save();
  bowlPath();
  cr->clip();
  // The strips start 0.13 w apart, from -0.1 w at i = -2 to 0.94 w at i = 6. Together with their
  // 0.1 w slant, they cover the bowl's 0.16–0.84 w span.
  for (int i = -2; i <= 6; ++i) {
    cr->begin_new_path();
    cr->move_to(0.16 * w + 0.13 * w * i, 0.45 * h);
    cr->line_to(0.16 * w + 0.13 * w * i + 0.1 * w, 0.91 * h);
    stroke(cr, Color(0xFFB9863A), 0.035 * h);
  }
  cr->restore();

  bowlPath();
  stroke(cr, edge, 0.05 * h);

  roundedRectPath(cr, 0.12 * w, 0.43 * h, 0.88 * w, 0.55 * h, 0.04 * h);
  fill(cr, wicker, true);
  stroke(cr, edge, 0.045 * h);

  // The sweep runs from π to 2π. Because y points down on screen, this is the upper half of the
  // ellipse: the handle arching over the rim.
  ellipseArcPath(cr, 0.5 * w, 0.48 * h, 0.46 * w, 0.34 * h, kPi, kPi);
  stroke(cr, edge, 0.05 * h);

  circlePath(cr, 0.4 * w, 0.42 * h, 0.1 * w);
  fill(cr, Color(0xFFE5483B));
  circlePath(cr, 0.6 * w, 0.38 * h, 0.07 * w);
  fill(cr, Color(0xFF5C9A4E));
  cr->restore();
}

void paintCupIcon(const Ctx& cr, double w, double h) {
  beginPaint(cr);
  const Color porcelain(0xFFFAF8F4);
  const Color edge(0xFF4B372A);
  const double left = 0.1 * w, top = 0.3 * h, right = 0.74 * w, bottom = 0.9 * h;

  roundedRectPath(cr, left, top, right, bottom, 0.08 * w);
  fill(cr, porcelain);

  // The coffee fills the inner area from 35 % of the way down.
  const double innerLeft = 0.16 * w, innerTop = 0.42 * h, innerRight = 0.68 * w, innerBottom = 0.84 * h;
  // On a 28 box, innerTop is 11.76 and innerBottom is 23.52, so the level is 11.76 + 0.35 × 11.76
  // ≈ 15.88.
  const double level = innerTop + 0.35 * (innerBottom - innerTop);
  cr->save();
  roundedRectPath(cr, innerLeft, innerTop, innerRight, innerBottom, 0.05 * w);
  // The clip keeps the coffee rectangle inside the cup's inner rounded area.
  cr->clip();
  roundedRectPath(cr, innerLeft, level, innerRight, innerBottom, 0.05 * w);
  fill(cr, Color(0xFF5E3A20));
  cr->restore();

  ovalPath(cr, (innerLeft + innerRight) / 2, level, innerRight - innerLeft, 0.025 * h);
  fill(cr, Color(0xFFD6B58C));

  // The body is outlined again after the coffee and the crema, so the edge lies over both.
  roundedRectPath(cr, left, top, right, bottom, 0.08 * w);
  stroke(cr, edge, 0.045 * w);

  // The handle: a light core inside a dark edge.
  ellipseArcPath(cr, 0.78 * w, 0.6 * h, 0.3 * w, 0.42 * h, -0.55 * kPi, 1.1 * kPi);
  // The edge colour is stroked at 0.08 w on the kept path, then porcelain at 0.045 w on top. That
  // leaves a dark border of 0.0175 w on each side.
  stroke(cr, edge, 0.08 * w, true);
  stroke(cr, porcelain, 0.045 * w);

  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  for (double fraction : {0.32, 0.66}) {
    const double base = left + fraction * (right - left);
    cr->begin_new_path();
    // Eleven points per wisp. x sways by 0.05 w over 1.1 sine periods while y rises 0.02 h per
    // step, from 0.27 h up to 0.07 h.
    for (int k = 0; k <= 10; ++k) {
      const double x = base + 0.05 * w * std::sin(2.2 * kPi * k / 10);
      const double y = 0.27 * h - 0.02 * h * k;
      k == 0 ? cr->move_to(x, y) : cr->line_to(x, y);
    }
    stroke(cr, Color(0xFFAAAAAF), 0.045 * w);
  }
  // This restore matches beginPaint's save and also drops the round line cap.
  cr->restore();
}

}  // namespace kelvara
