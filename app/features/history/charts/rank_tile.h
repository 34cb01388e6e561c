#pragma once

#include <cairomm/context.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "app/core/app_theme.h"
#include "app/core/painted_icon.h"
#include "app/features/history/charts/chart_colors.h"
#include "app/features/history/history_values.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

class AppLocalizations;

namespace rank_tile {
inline constexpr double kBadgeSize = 22;
inline constexpr int kBadgeFillAlpha = 40;
inline constexpr Color kGold{0xFFFFC107};
inline constexpr Color kSilver{0xFF9E9E9E};
inline constexpr Color kBronze{0xFF795548};
}  // namespace rank_tile

// The medal colour of places 1 to 3; the hint colour after them.
Color rankMedalColor(int rank, Color hint);

// "○ Open  ·  Added 3/9 14:30", with "  ·  Completed …" for a completed todo that has its
// completion time; local time, times of day as `clock` writes them.
std::string rankStatusLine(const AppLocalizations& strings, const ClockStyle& clock, const RankRow& row);

// The badge: the rank in the medal colour, in a 1 px ring for an open todo or on a tinted
// disc for a completed one.
void paintRankBadge(const Cairo::RefPtr<Cairo::Context>& cr, const RankRow& row, const ChartColors& colors,
                    bool text = true);

// One row of a period's top todos.
class RankTile final : public Gtk::Box {
 public:
  RankTile(std::shared_ptr<const AppLocalizations> strings, ClockStyle clock, const AppTheme& theme, RankRow row);

  void setRow(RankRow row);
  void setTheme(const AppTheme& theme);
  void setStrings(std::shared_ptr<const AppLocalizations> strings);

  const Gtk::Label& titleLabel() const { return _title; }
  const Gtk::Label& statusLabel() const { return _status; }
  const Gtk::Label& parentLabel() const { return _parent; }

 private:
  void _refresh();

  std::shared_ptr<const AppLocalizations> _strings;
  ClockStyle _clock;
  AppTheme _theme;
  ChartColors _colors;
  RankRow _row;
  Gtk::DrawingArea _badge;
  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label _title;
  Gtk::Label _status;
  Gtk::Label _parent;
  TomatoIcon _tomato{13};
  Gtk::Label _count;
};

}  // namespace kelvara
