/*
 * Tests the geometry behind the painted icons (bumped blob outlines and star points) and the four
 * painter functions, by painting into transparent ARGB images and probing pixels. Picture paints
 * once at construction and reads pixels back as straight-alpha colours. expectProbes paints at 100
 * pixels and compares each probe within 2 per channel, including alpha. over gives the expected
 * opaque result of a translucent layer on a body colour.
 */
#include "app/core/painted_icons.h"

#include <gtest/gtest.h>

#include <cairomm/surface.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "app/core/color.h"
#include "app/core/painted_icon_geometry.h"

namespace kelvara {
namespace {

constexpr double kPi = std::numbers::pi;
using Painter = void (*)(const Cairo::RefPtr<Cairo::Context>&, double, double);

// A picture painted into a transparent size × size image.
class Picture {
 public:
  Picture(Painter paint, int size) : _surface(Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size)) {
    // Width and height are both size.
    paint(Cairo::Context::create(_surface), size, size);
    // Pending drawing must be flushed before the raw pixel data is read.
    _surface->flush();
  }

  // The straight-alpha colour of pixel (x, y).
  Color at(int x, int y) const {
    const auto* row = _surface->get_data() + y * _surface->get_stride();
    const uint32_t premultiplied = reinterpret_cast<const uint32_t*>(row)[x];
    const int a = premultiplied >> 24;
    // Cairo stores channels premultiplied by alpha; a zero alpha returns transparent at once, so
    // channel never divides by zero.
    if (a == 0) return Color(0);
    // Undoes the premultiplication: a stored red of 64 at alpha 128 gives lround(64 × 255 / 128) =
    // lround(127.5) = 128.
    auto channel = [&](int shift) { return static_cast<int>(std::lround(((premultiplied >> shift) & 0xFF) * 255.0 / a)); };
    return Color::fromArgb(a, channel(16), channel(8), channel(0));
  }

  int paintedPixels() const {
    int count = 0;
    for (int y = 0; y < _surface->get_height(); ++y) {
      // Any pixel with nonzero alpha counts as painted.
      for (int x = 0; x < _surface->get_width(); ++x) count += at(x, y).alpha() > 0;
    }
    return count;
  }

 private:
  Cairo::RefPtr<Cairo::ImageSurface> _surface;
};

bool near(Color actual, Color expected, int tolerance = 2) {
  // Every channel, alpha included, must be within tolerance; the bound is inclusive.
  return std::abs(actual.alpha() - expected.alpha()) <= tolerance &&
         std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string hex(Color c) {
  char text[16];
  // Eight uppercase hex digits of the ARGB word, for failure messages.
  std::snprintf(text, sizeof text, "%08X", c.argb);
  return text;
}

struct Probe {
  const char* what;
  int x;
  int y;
  Color expected;
};

void expectProbes(Painter paint, const std::vector<Probe>& probes) {
  const Picture picture(paint, 100);
  for (const Probe& probe : probes) {
    const Color actual = picture.at(probe.x, probe.y);
    EXPECT_TRUE(near(actual, probe.expected))
        << probe.what << " at (" << probe.x << "," << probe.y << "): " << hex(actual) << " instead of "
        << hex(probe.expected);
  }
}

// White at alpha a over an opaque colour.
Color over(Color base, Color layer) {
  const double a = layer.alpha() / 255.0;
  // Mixes each channel linearly by the layer's alpha and returns an opaque colour: with layer
  // alpha 0x46 (a ≈ 0.275), base red 229 and layer red 255 give lround(229 + 26 × 0.275) = 236.
  auto mix = [a](int b, int l) { return static_cast<int>(std::lround(b + (l - b) * a)); };
  return Color::fromArgb(255, mix(base.red(), layer.red()), mix(base.green(), layer.green()),
                         mix(base.blue(), layer.blue()));
}

TEST(PaintedIconGeometry, BlobOutlinesHaveSeventyThreeVerticesAndClose) {
  // 72 vertices at 5 degree steps plus a closing vertex that repeats the first, hence 73 with
  // matching ends.
  for (auto points : {bumpedBlobPoints(50, 58, 42, 38, kTomatoBumps), bumpedBlobPoints(50, 56, 46, 32, kPotatoBumps)}) {
    ASSERT_EQ(points.size(), 73u);
    EXPECT_NEAR(points.front().x, points.back().x, 1e-9);
    EXPECT_NEAR(points.front().y, points.back().y, 1e-9);
  }
}

TEST(PaintedIconGeometry, TomatoIsFivefoldWithOneBulgeStraightDown) {
  // Equal factors one fifth of a turn (72 degrees) apart at every 7.5 degree sample mean fivefold
  // symmetry.
  for (double degrees = 0; degrees < 360; degrees += 7.5) {
    const double theta = degrees * kPi / 180;
    EXPECT_NEAR(bumpRadiusFactor(theta, kTomatoBumps), bumpRadiusFactor(theta + 2 * kPi / 5, kTomatoBumps), 1e-12)
        << degrees;
  }
  // With y growing downwards, π/2 points straight down; the factor there is a local peak and also
  // exceeds the one 36 degrees away, halfway to the next bulge.
  const double down = bumpRadiusFactor(kPi / 2, kTomatoBumps);
  EXPECT_GT(down, bumpRadiusFactor(kPi / 2 + 0.1, kTomatoBumps));
  EXPECT_GT(down, bumpRadiusFactor(kPi / 2 - 0.1, kTomatoBumps));
  EXPECT_GT(down, bumpRadiusFactor(kPi / 2 + kPi / 5, kTomatoBumps)) << "between two bulges";
  // A unit blob at the origin puts each vertex at its factor times the direction; vertex 18 is 18
  // × 5 = 90 degrees, so x is 0 and y equals the factor.
  const auto points = bumpedBlobPoints(0, 0, 1, 1, kTomatoBumps);
  EXPECT_NEAR(points[18].x, 0, 1e-12) << "vertex 18 is at 90 degrees";
  EXPECT_NEAR(points[18].y, down, 1e-12);
}

TEST(PaintedIconGeometry, PotatoHasItsOneDentTowardsTheUpperLeft) {
  const auto points = bumpedBlobPoints(0, 0, 1, 1, kPotatoBumps);
  size_t smallest = 0;
  std::vector<int> dented;  // vertex angles where the outline lies inside the plain ellipse
  // The closing vertex repeats the first and is skipped; on the unit blob a vertex's distance from
  // the origin is its radius factor, so below 1 means a dent.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const double k = std::hypot(points[i].x, points[i].y);
    if (k < std::hypot(points[smallest].x, points[smallest].y)) smallest = i;
    if (k < 1.0) dented.push_back(static_cast<int>(i) * 5);
  }
  ASSERT_FALSE(dented.empty());
  // The dented angles must be contiguous: from 190 to 230 there are 9 entries, and 230 − 190 = 5 ×
  // 8.
  EXPECT_EQ(dented.back() - dented.front(), 5 * static_cast<int>(dented.size() - 1)) << "one dent";
  // The dent must cover 210 degrees, which with y downwards lies up and to the left, and the
  // innermost vertex must lie within 10 degrees of it.
  EXPECT_LE(dented.front(), 210);
  EXPECT_GE(dented.back(), 210);
  EXPECT_NEAR(smallest * 5.0, 210, 10);
  // There the outline lies at least 9% inside the plain ellipse.
  EXPECT_LT(bumpRadiusFactor(210 * kPi / 180, kPotatoBumps), 0.91);
}

TEST(PaintedIconGeometry, StarStartsStraightUpAndAlternatesRadii) {
  // As the loop checks, even points lie 20 and odd points 9 from (50, 26); the first sits straight
  // up at y = 26 − 20 = 6.
  const auto star = starPoints(50, 26, 20, 9);
  EXPECT_NEAR(star[0].x, 50, 1e-12);
  EXPECT_NEAR(star[0].y, 6, 1e-12);
  // Clockwise on screen means the second point lies to the right of the top one.
  EXPECT_GT(star[1].x, 50) << "clockwise on screen";
  for (size_t i = 0; i < star.size(); ++i) {
    EXPECT_NEAR(std::hypot(star[i].x - 50, star[i].y - 26), i % 2 == 0 ? 20 : 9, 1e-9) << i;
  }
}

TEST(PaintedIcons, TomatoColours) {
  const Color body(0xFFE5483B);
  expectProbes(paintTomatoIcon, {
      {"body", 50, 75, body},
      {"outline", 50, 97, Color(0xFFA51916)},
      {"highlight", 33, 40, over(body, Color(0x46FFFFFF))},
      {"calyx", 50, 14, Color(0xFF43A047)},
      {"stem", 50, 26, Color(0xFF16501E)},
      {"outside", 2, 2, Color(0)},
  });
}

TEST(PaintedIcons, PotatoColours) {
  const Color body(0xFFD9A463);
  expectProbes(paintPotatoIcon, {
      {"body", 50, 70, body},
      {"patch", 39, 36, over(body, Color(0x55C99A6B))},
      {"outline", 50, 90, Color(0xFF6B4A2B)},
      {"eye", 35, 52, Color(0xFF5A3D24)},
      {"outside", 2, 2, Color(0)},
  });
}

TEST(PaintedIcons, BasketColours) {
  expectProbes(paintBasketIcon, {
      {"bowl", 41, 70, Color(0xFFD6A24A)},
      {"weave", 47, 70, Color(0xFFB9863A)},
      {"bowl edge", 50, 88, Color(0xFF7A5326)},
      {"handle", 50, 31, Color(0xFF7A5326)},
      {"rim", 20, 49, Color(0xFFD6A24A)},
      {"red fruit", 35, 40, Color(0xFFE5483B)},
      {"green fruit", 60, 37, Color(0xFF5C9A4E)},
      {"outside", 2, 95, Color(0)},
  });
}

TEST(PaintedIcons, CupColours) {
  expectProbes(paintCupIcon, {
      {"porcelain", 42, 48, Color(0xFFFAF8F4)},
      {"coffee", 42, 75, Color(0xFF5E3A20)},
      {"crema", 42, 56, Color(0xFFD6B58C)},
      {"edge", 10, 65, Color(0xFF4B372A)},
      {"handle core", 93, 60, Color(0xFFFAF8F4)},
      {"handle edge", 89, 60, Color(0xFF4B372A)},
      {"steam", 28, 16, Color(0xFFAAAAAF)},
      {"outside", 98, 2, Color(0)},
  });
}

// Each icon at each size it is painted at must cover more than a quarter of its image and keep its
// body colour, within 24, at the probe point.
TEST(PaintedIcons, DrawnInFullAtEverySizeTheScreensUse) {
  struct Icon {
    const char* name;
    Painter paint;
    Color centre;
    double cx, cy;
    std::vector<int> sizes;
  };
  const std::vector<Icon> icons = {
      {"tomato", paintTomatoIcon, Color(0xFFE5483B), 0.5, 0.75, {11, 13, 14, 16, 18, 20, 24, 28, 32}},
      {"potato", paintPotatoIcon, Color(0xFFD9A463), 0.5, 0.72, {14, 24, 32}},
      {"basket", paintBasketIcon, Color(0xFFD6A24A), 0.41, 0.7, {24}},
      {"cup", paintCupIcon, Color(0xFF5E3A20), 0.42, 0.75, {28}},
  };
  for (const Icon& icon : icons) {
    for (int size : icon.sizes) {
      const Picture picture(icon.paint, size);
      // At size 11 this needs more than 121 / 4 = 30 painted pixels.
      EXPECT_GT(picture.paintedPixels(), size * size / 4) << icon.name << " at " << size;
      // Probe coordinates truncate: 0.75 × 11 = 8.25 gives row 8.
      const Color centre = picture.at(static_cast<int>(icon.cx * size), static_cast<int>(icon.cy * size));
      EXPECT_TRUE(near(centre, icon.centre, 24)) << icon.name << " at " << size << ": " << hex(centre);
    }
  }
}

// Non-default line width and cap are set first, so a painter that resets them or leaks its own
// state is caught; one context is reused across all four painters.
TEST(PaintedIcons, LeaveTheContextAsTheyFoundIt) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 24, 24);
  auto cr = Cairo::Context::create(surface);
  cr->set_line_width(3);
  cr->set_line_cap(Cairo::LINE_CAP_SQUARE);
  for (Painter paint : {paintTomatoIcon, paintPotatoIcon, paintBasketIcon, paintCupIcon}) {
    paint(cr, 24, 24);
    EXPECT_EQ(cr->get_line_width(), 3);
    EXPECT_EQ(cr->get_line_cap(), Cairo::LINE_CAP_SQUARE);
  }
}

}  // namespace
}  // namespace kelvara
