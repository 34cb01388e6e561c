/*
 * Checks clampIntoArea against a table of remembered placements. Each case gives the placement the
 * window had, a work area and a frame size, and expects the placement moved, and shrunk when it is
 * larger than the area, so that the window plus its frame fits inside. For example, 1000 + 360 + 4
 * = 1364 passes the right edge at 1280, so x becomes 1280 - 4 - 360 = 916.
 */
#include "plugins/window_manager/window_placement.h"

#include <gtest/gtest.h>

namespace kelvara::plugins {
namespace {

// Field-by-field equality, so each case can compare whole placements.
bool operator==(const Placement& a, const Placement& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A work area of 1280 x 994 below a 30-pixel panel, and the window manager's frame: 2 pixels
// at each side and a title bar, 4 + 24 = 28 pixels of height.
constexpr engine::Rect kArea{0, 30, 1280, 994};
constexpr engine::Size kFrame{4, 28};

TEST(WindowPlacement, ComesBackWholeInsideTheWorkArea) {
  struct Case {
    const char* name;
    Placement was;
    engine::Rect area;
    Placement expected;
    // Cases that give no frame use kFrame; the last case passes {} to get a zero frame.
    engine::Size frame = kFrame;
  };
  const Case cases[] = {
      {"inside stays", {100, 200, 360, 700}, kArea, {100, 200, 360, 700}},
      {"beyond the right edge (a monitor unplugged)", {1500, 200, 360, 700}, kArea, {916, 200, 360, 700}},
      {"over the right edge", {1000, 200, 360, 700}, kArea, {916, 200, 360, 700}},
      {"below the bottom", {100, 900, 360, 700}, kArea, {100, 296, 360, 700}},
      {"left of and above the area", {-400, -50, 360, 700}, kArea, {0, 30, 360, 700}},
      {"larger than the area shrinks to it", {-10, 0, 1600, 1200}, kArea, {0, 30, 1276, 966}},
      {"a second monitor's area", {200, 200, 360, 700}, {1280, 0, 800, 600}, {1280, 0, 360, 572}},
      {"no frame (client-side decorations)", {1000, 500, 360, 700}, {0, 0, 1280, 1024}, {920, 324, 360, 700}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement got = clampIntoArea(c.was, c.frame, c.area);
    EXPECT_TRUE(got == c.expected) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

}  // namespace
}  // namespace kelvara::plugins
