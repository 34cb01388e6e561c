/*
 * Outline points for the painted symbols: ellipses pushed out by Gaussian bumps and ten-point
 * stars, as plain coordinates for a painter to trace.
 */
#include "app/core/painted_icon_geometry.h"

#include <cmath>
#include <numbers>

namespace kelvara {
namespace {

constexpr int kBlobSteps = 72;

}  // namespace

double bumpRadiusFactor(double theta, std::span<const BlobBump> bumps) {
  const double degrees = theta * 180.0 / std::numbers::pi;
  double factor = 1.0;
  for (const BlobBump& bump : bumps) {
    // This wraps the angular difference into [-180, 180). fmod keeps the sign of its dividend, so
    // a negative remainder is moved up by 360. For example, theta 10° against a bump at 350° gives
    // -160, then 200, then d = 20.
    double shifted = std::fmod(degrees - bump.angleDegrees + 180.0, 360.0);
    if (shifted < 0) shifted += 360.0;
    const double d = shifted - 180.0;
    factor += bump.amplitude * std::exp(-(d * d) / (2.0 * bump.widthDegrees * bump.widthDegrees));
  }
  return factor;
}

std::vector<IconPoint> bumpedBlobPoints(double cx, double cy, double rx, double ry,
                                        std::span<const BlobBump> bumps) {
  std::vector<IconPoint> points;
  points.reserve(kBlobSteps + 1);
  for (int i = 0; i <= kBlobSteps; ++i) {
    // i runs to kBlobSteps inclusive, so the last theta is 2π and the outline ends on its first
    // point.
    const double theta = i * 2.0 * std::numbers::pi / kBlobSteps;
    const double k = bumpRadiusFactor(theta, bumps);
    points.push_back({cx + rx * k * std::cos(theta), cy + ry * k * std::sin(theta)});
  }
  return points;
}

std::array<IconPoint, 10> starPoints(double cx, double cy, double outerRadius, double innerRadius) {
  std::array<IconPoint, 10> points;
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? outerRadius : innerRadius;
    const double a = i * std::numbers::pi / 5.0;
    points[i] = {cx + std::sin(a) * radius, cy - std::cos(a) * radius};
  }
  return points;
}

}  // namespace kelvara
