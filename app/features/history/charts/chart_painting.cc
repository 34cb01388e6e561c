/*
 * Cairo and Pango helpers for the chart painters: a colour setter taking 0–255 channels, a
 * rounded-rectangle path, and text that is drawn or measured through one Pango layout built from a
 * ChartText style.
 */
#include "app/features/history/charts/chart_painting.h"

#include <pango/pango.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "app/core/text_style_attributes.h"

namespace kelvara {

namespace {

Glib::RefPtr<Pango::Layout> textLayout(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text,
                                       const ChartText& style) {
  auto layout = Pango::Layout::create(cr);
  TextStyle textStyle;
  textStyle.size = style.size;
  textStyle.weight = style.weight;
  auto font = fontDescriptionFor(textStyle);
  if (style.italic) font.set_style(Pango::STYLE_ITALIC);
  layout->set_font_description(font);
  if (style.lineHeight != 1.0) {
    // A multiple of the size, as the chart's labels are specified, not of the font's own
    // line height.
    PangoAttrList* list = pango_attr_list_new();
    // The absolute line height is given in Pango units: size 10 at line height 1.1 gives lround(10
    // × 1.1 × 1024) = 11264.
    pango_attr_list_insert(list, pango_attr_line_height_new_absolute(
                                     static_cast<int>(std::lround(style.size * style.lineHeight * PANGO_SCALE))));
    // The false means the wrapper takes over the list created above instead of copying it, so no
    // separate unref is needed.
    Pango::AttrList attributes(list, false);
    layout->set_attributes(attributes);
  }
  // Width, ellipsizing and alignment apply only when a width is given; with -1 the text is one
  // unbounded line and has no box to align in.
  if (style.width >= 0) {
    layout->set_width(static_cast<int>(style.width * PANGO_SCALE));
    if (style.ellipsize) layout->set_ellipsize(Pango::ELLIPSIZE_END);
    layout->set_alignment(style.align == TextAlign::centre ? Pango::ALIGN_CENTER
                          : style.align == TextAlign::end  ? Pango::ALIGN_RIGHT
                                                           : Pango::ALIGN_LEFT);
  }
  layout->set_text(text);
  return layout;
}

}  // namespace

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0);
}

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                      double radius) {
  // Clamping the radius to half the shorter side keeps the corner arcs from crossing: a 10×6 box
  // with radius 5 gets radius 3.
  radius = std::min({radius, width / 2, height / 2});
  // A new sub-path keeps the first arc from being joined by a line to whatever the current point
  // was.
  cr->begin_new_sub_path();
  // The corners go clockwise from the top right, and each arc joins the one before it with a
  // straight edge.
  cr->arc(x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cr->arc(x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cr->arc(x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cr->arc(x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

double paintChartText(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, double x, double y,
                      const ChartText& style) {
  auto layout = textLayout(cr, text, style);
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  // save and restore keep the text colour from staying as the caller's source.
  cr->save();
  setSourceColor(cr, style.color);
  cr->move_to(x, y);
  layout->show_in_cairo_context(cr);
  cr->restore();
  // Only the height is returned, in whole pixels, so that callers can stack texts.
  return height;
}

double chartTextLineHeight(const Cairo::RefPtr<Cairo::Context>& cr, const ChartText& style) {
  // A single digit is enough to measure one line in the style.
  auto layout = textLayout(cr, "0", style);
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  return height;
}

}  // namespace kelvara
