#pragma once

#include <array>
#include <span>
#include <vector>

namespace kelvara {

struct IconPoint {
  double x = 0;
  double y = 0;
};

// One bulge of a blob outline: where it points (degrees from +x towards +y, so 90 is down on
// screen), how far it pushes the radius out (a negative amplitude dents it), and how wide it is.
struct BlobBump {
  double angleDegrees;
  double amplitude;
  double widthDegrees;
};

// Five equal bulges, one pointing straight down: the tomato's fivefold outline.
inline constexpr std::array<BlobBump, 5> kTomatoBumps{{
    {90, 0.05, 22}, {162, 0.05, 22}, {234, 0.05, 22}, {306, 0.05, 22}, {18, 0.05, 22}}};
// Three bulges and one dent towards the upper left: the potato.
inline constexpr std::array<BlobBump, 4> kPotatoBumps{{
    {20, 0.22, 30}, {140, 0.16, 35}, {210, -0.12, 25}, {300, 0.1, 20}}};

// The factor by which the bumps stretch the radius at angle theta (radians): 1 plus each
// bump's Gaussian of the signed angular distance, taken in [-180, 180) degrees.
double bumpRadiusFactor(double theta, std::span<const BlobBump> bumps);

// The outline of an ellipse with bumps: 73 points at 5-degree steps, the last on the first.
std::vector<IconPoint> bumpedBlobPoints(double cx, double cy, double rx, double ry,
                                        std::span<const BlobBump> bumps);

// Ten points of a star around (cx, cy), alternating outer and inner radius, the first tip
// straight above the centre and the rest clockwise on screen.
std::array<IconPoint, 10> starPoints(double cx, double cy, double outerRadius, double innerRadius);

}  // namespace kelvara
