#pragma once

#include <cairomm/context.h>
#include <gtkmm/drawingarea.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/app_theme.h"
#include "app/features/history/charts/chart_colors.h"
#include "app/features/history/charts/tag_bar_layout.h"
#include "app/features/history/history_values.h"

namespace kelvara {

class AppLocalizations;

// Paints the rows of `layout`: "#" + tag (or `untaggedText` in italics and the hint colour),
// the track, the fill (primary; hint for the untagged bar), the tomato and the count.
void paintTagBars(const Cairo::RefPtr<Cairo::Context>& cr, const TagBarLayout& layout,
                  const std::vector<TagSlice>& slices, const ChartColors& colors, const std::string& untaggedText,
                  bool text = true);

// The pomodoros per tag of a period as horizontal bars, in the order given.
class TagBarChart final : public Gtk::DrawingArea {
 public:
  TagBarChart(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme);

  void setSlices(std::vector<TagSlice> slices);
  void setTheme(const AppTheme& theme);
  void setStrings(std::shared_ptr<const AppLocalizations> strings);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void _resize();
  double _lineHeight();

  std::shared_ptr<const AppLocalizations> _strings;
  ChartColors _colors;
  std::vector<TagSlice> _slices;
};

}  // namespace kelvara
