#pragma once

#include <cairomm/context.h>

#include <string>

#include "app/core/color.h"

namespace kelvara {

// Small cairo helpers shared by the warehouse's painters.
void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color);
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                      double radius);

enum class TextAlign { start, centre, end };

struct ChartText {
  double size = 10;
  int weight = 400;
  double lineHeight = 1.0;
  bool italic = false;
  TextAlign align = TextAlign::start;
  double width = -1;  // wraps (or ellipsizes) at this width; -1: one unbounded line
  bool ellipsize = false;
  Color color;
};

// Plain text (never markup) with its top left at (x, y); centred or right-aligned texts
// align within `width`. Yields the height drawn.
double paintChartText(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, double x, double y,
                      const ChartText& style);
// The height of one line of text in that style.
double chartTextLineHeight(const Cairo::RefPtr<Cairo::Context>& cr, const ChartText& style);

}  // namespace kelvara
