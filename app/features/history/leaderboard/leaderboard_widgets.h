#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/color.h"
#include "app/features/history/leaderboard/leaderboard_texts.h"

namespace kelvara {

class AppLocalizations;

// A theme colour by its CSS name ("kv_primary"), or `fallback` when the theme has none.
Color leaderboardColor(Gtk::Widget& widget, const char* name, Color fallback);

// The 24 px round badge with a place: medal colours for 1 to 3, neutral after.
class LeaderboardBadge final : public Gtk::DrawingArea {
 public:
  explicit LeaderboardBadge(int place);
  int place() const { return _place; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int _place;
};

// One ranked account: badge, flag, name (bold on the own row), tomato, count, average.
std::unique_ptr<Gtk::Box> makeLeaderboardTile(const AppLocalizations& strings, const LeaderboardRow& row,
                                              bool isMe, bool showAvg);

// The bars of the distribution, placed by order, the own bin in the tertiary colour.
class LeaderboardDistributionArea final : public Gtk::DrawingArea {
 public:
  LeaderboardDistributionArea(std::shared_ptr<const AppLocalizations> strings, LeaderboardChartModel model);
  const LeaderboardChartModel& model() const { return _model; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // The bar under x, if any.
  std::optional<size_t> barAt(double x) const;
  double plotLeft() const { return 28; }

  std::shared_ptr<const AppLocalizations> _strings;
  LeaderboardChartModel _model;
};

// Heading, the 210 px chart and the rank line; nothing without points.
std::unique_ptr<Gtk::Box> makeLeaderboardDistribution(std::shared_ptr<const AppLocalizations> strings,
                                                      const std::vector<DistributionPoint>& points,
                                                      const std::optional<LeaderboardMeta>& meta,
                                                      const std::string& windowLabel);

// "Top 3 countries (per-capita)" and one row per country in the order given.
std::unique_ptr<Gtk::Box> makeLeaderboardCountryCard(const AppLocalizations& strings,
                                                     const std::vector<CountryRank>& countries);

}  // namespace kelvara
