/*
 * Paints the tray's pictures with Cairo and lists their names. trayPictureNames yields exactly the
 * names paintTrayPicture accepts, which either matches "idle" or parses a prefix and a step,
 * paints the ring first and then the tomato or cup into an inset box on top.
 */
#include "app/core/tray/tray_pictures.h"

#include <numbers>
#include <stdexcept>

#include "app/core/color.h"
#include "app/core/painted_icons.h"
#include "app/core/theme_tokens.h"

namespace kelvara {
namespace {

// Steps per full ring; step k fills k twelfths, so the names carry 00 to 12.
constexpr int kSteps = 12;
// A grey that reads on light and dark panels alike, for the part of the ring still to come.
constexpr Color kRingTrack(0x598A7E70);

void setColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0);
}

// "work_07" → (true, 7); none for any other text.
bool parseStep(const std::string& name, const std::string& prefix, int& step) {
  // Exactly two digits must follow the prefix: "work_07" gives 7, while "work_7", "work_007" and
  // "work_13" are refused.
  if (name.size() != prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0) return false;
  const char tens = name[prefix.size()], ones = name[prefix.size() + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
  step = (tens - '0') * 10 + (ones - '0');
  return step <= kSteps;
}

void paintRing(const Cairo::RefPtr<Cairo::Context>& cr, double size, int step, Color color) {
  // For size 32 the stroke is 3.2 wide and the radius 14.4, so the ring's outer edge touches the
  // box.
  const double width = size * 0.1;
  const double radius = (size - width) / 2;
  const double start = -std::numbers::pi / 2;  // the top, going clockwise
  cr->save();
  cr->set_line_width(width);
  cr->begin_new_path();
  cr->arc(size / 2, size / 2, radius, 0, 2 * std::numbers::pi);
  setColor(cr, kRingTrack);
  cr->stroke();
  if (step > 0) {
    // At 12 the arc closes on itself and gets flat ends; a partial arc gets round ends.
    cr->set_line_cap(step == kSteps ? Cairo::LINE_CAP_BUTT : Cairo::LINE_CAP_ROUND);
    cr->begin_new_path();
    // Step 3 sweeps from -π/2 to 0, a quarter turn clockwise from the top.
    cr->arc(size / 2, size / 2, radius, start, start + 2 * std::numbers::pi * step / kSteps);
    setColor(cr, color);
    cr->stroke();
  }
  cr->restore();
}

void paintInside(const Cairo::RefPtr<Cairo::Context>& cr, double size, double inset,
                 void (*painter)(const Cairo::RefPtr<Cairo::Context>&, double, double)) {
  cr->save();
  cr->translate(inset, inset);
  // The painter sees a box shifted by the inset: for size 32 and inset 0.22 × 32 = 7.04 it gets
  // 17.92 × 17.92.
  painter(cr, size - 2 * inset, size - 2 * inset);
  cr->restore();
}

}  // namespace

std::vector<std::string> trayPictureNames() {
  std::vector<std::string> names{"idle"};
  for (const char* prefix : {"work_", "break_"}) {
    // Thirteen steps for each prefix plus idle make 27 names, zero-padded to the two digits
    // parseStep requires.
    for (int step = 0; step <= kSteps; ++step)
      names.push_back(prefix + std::string(step < 10 ? "0" : "") + std::to_string(step));
  }
  return names;
}

void paintTrayPicture(const Cairo::RefPtr<Cairo::Context>& cr, double size, const std::string& name) {
  int step = 0;
  if (name == "idle") {
    paintInside(cr, size, size * 0.06, paintTomatoIcon);
  } else if (parseStep(name, "work_", step)) {
    paintRing(cr, size, step, kLightTokens.primary);
    paintInside(cr, size, size * 0.22, paintTomatoIcon);
  } else if (parseStep(name, "break_", step)) {
    paintRing(cr, size, step, kLightTokens.amber);
    paintInside(cr, size, size * 0.22, paintCupIcon);
  } else {
    throw std::invalid_argument("no tray picture is named " + name);
  }
}

}  // namespace kelvara
