/*
 * Builds the leaderboard's pieces: a round place badge, one row per ranked account, a bar chart of
 * users per pomodoro count, and a card of top countries. Colours come from the widget's theme by
 * CSS name through leaderboardColor, each with a fixed fallback. Labels get their size, weight and
 * colour from Pango attribute lists rather than markup. The factories return unique_ptr boxes
 * whose children are GTK-managed. The distribution factory turns its points and meta into a
 * LeaderboardChartModel through leaderboardChartModel before the drawing area paints them.
 */
#include "app/features/history/leaderboard/leaderboard_widgets.h"

#include <gtkmm/label.h>
#include <gtkmm/tooltip.h>
#include <pangomm/attrlist.h>

#include <cmath>

#include "app/core/painted_icon.h"
#include "app/core/theme_css.h"
#include "app/features/history/charts/chart_painting.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/country.h"
#include "app/l10n/decimal_format.h"

namespace kelvara {
namespace {

constexpr Color kAmber{0xFFFFC107};
constexpr Color kGrey{0xFF9E9E9E};
constexpr Color kBrown{0xFF795548};
constexpr Color kFallbackPrimary{0xFFE5483B};
constexpr Color kFallbackHint{0xFF8A8A8A};

// Only places 1 to 3 get a medal colour. Any other place, including zero or a negative one, gets
// none, and the badge falls back to theme colours.
std::optional<Color> medalColor(int place) {
  switch (place) {
    case 1: return kAmber;
    case 2: return kGrey;
    case 3: return kBrown;
    default: return std::nullopt;
  }
}

// Plain text at `size` px and `weight`, never markup.
Gtk::Label* styledLabel(const std::string& text, double size, int weight) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  Pango::AttrList attributes;
  // Absolute sizes are in Pango units, so pixels are multiplied by PANGO_SCALE: 14 px becomes 14 ×
  // 1024 = 14336. The int cast drops any fraction left after scaling.
  auto sizeAttr = Pango::Attribute::create_attr_size_absolute(static_cast<int>(size * PANGO_SCALE));
  auto weightAttr = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(weight));
  attributes.insert(sizeAttr);
  attributes.insert(weightAttr);
  label->set_attributes(attributes);
  // Keeps text such as nicknames from being parsed as markup.
  label->set_use_markup(false);
  return label;
}

void colourLabel(Gtk::Label& label, Color color) {
  // Starts from the label's existing attributes so the size and weight set by styledLabel survive
  // the new colour.
  Pango::AttrList attributes = label.get_attributes();
  // Pango colours use 16 bits per channel. Multiplying an 8-bit channel by 257 maps 0..255 exactly
  // onto 0..65535 (255 × 257 = 65535).
  auto attr = Pango::Attribute::create_attr_foreground(color.red() * 257, color.green() * 257, color.blue() * 257);
  attributes.insert(attr);
  label.set_attributes(attributes);
}

}  // namespace

Color leaderboardColor(Gtk::Widget& widget, const char* name, Color fallback) {
  Gdk::RGBA rgba;
  // lookup_color finds colours the theme's CSS defines with @define-color. When the name is
  // absent, the fallback is returned unchanged.
  if (!widget.get_style_context()->lookup_color(name, rgba)) return fallback;
  // GDK channels are doubles in 0..1. Each is scaled to 0..255 and rounded, so 0.5 gives
  // lround(127.5) = 128.
  return Color::fromArgb(static_cast<int>(std::lround(rgba.get_alpha() * 255)),
                         static_cast<int>(std::lround(rgba.get_red() * 255)),
                         static_cast<int>(std::lround(rgba.get_green() * 255)),
                         static_cast<int>(std::lround(rgba.get_blue() * 255)));
}

LeaderboardBadge::LeaderboardBadge(int place) : _place(place) {
  // The fixed 24 × 24 request matches the 12 px radius and the 24 px text width used in on_draw.
  set_size_request(24, 24);
  set_valign(Gtk::ALIGN_CENTER);
}

bool LeaderboardBadge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto medal = medalColor(_place);
  const Color hint = leaderboardColor(*this, "kv_hint", kFallbackHint);
  // A medal place gets a translucent disc of its colour (alpha 40 of 255) with the number in the
  // full colour. Any other place falls back in turn to the highest surface container colour, then
  // the surface colour, then a fixed colour, with the number in the hint colour.
  const Color fill = medal ? medal->withAlpha(40)
                           : leaderboardColor(*this, "kv_surface_container_highest",
                                              leaderboardColor(*this, "kv_surface", Color(0xFFEEEEEE)));
  setSourceColor(cr, fill);
  // A circle of radius 12 centred at (12, 12) fills the whole 24 px square.
  cr->arc(12, 12, 12, 0, 2 * M_PI);
  cr->fill();
  ChartText style;
  style.size = 11;
  style.weight = 700;
  style.align = TextAlign::centre;
  style.width = 24;
  style.color = medal ? *medal : hint;
  const double height = chartTextLineHeight(cr, style);
  // Centres the number vertically: with a line height of 14, the text starts at y = (24 − 14) / 2
  // = 5.
  paintChartText(cr, std::to_string(_place), 0, (24 - height) / 2, style);
  return true;
}

std::unique_ptr<Gtk::Box> makeLeaderboardTile(const AppLocalizations& strings, const LeaderboardRow& row,
                                              bool isMe, bool showAvg) {
  auto tile = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // The widget name lets CSS style the user's own row apart from the others.
  tile->set_name(isMe ? "leaderboard-own-row" : "leaderboard-row");
  tile->pack_start(*Gtk::make_managed<LeaderboardBadge>(row.rank), Gtk::PACK_SHRINK, 0);
  const std::string flag = countryFlagEmoji(row.country);
  auto* lead = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  lead->set_margin_start(10);
  // When a country yields no emoji, the flag label is left out and the name starts right at the 10
  // px margin.
  if (!flag.empty()) {
    auto* flagLabel = styledLabel(flag, 16, 400);
    flagLabel->set_margin_end(6);
    lead->pack_start(*flagLabel, Gtk::PACK_SHRINK, 0);
  }
  // The own row's name is heavier (700 against 500). The shown text comes from
  // leaderboardDisplayName, given the nickname and whether the row is the user's.
  auto* name = styledLabel(leaderboardDisplayName(strings, row.nickname, isMe), 14, isMe ? 700 : 500);
  // Ellipsizing together with hexpand lets the name take the spare width and truncate, instead of
  // pushing the count and average off the row.
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_xalign(0);
  name->set_hexpand(true);
  lead->pack_start(*name, Gtk::PACK_EXPAND_WIDGET, 0);
  tile->pack_start(*lead, Gtk::PACK_EXPAND_WIDGET, 0);
  tile->pack_start(*Gtk::make_managed<TomatoIcon>(14), Gtk::PACK_SHRINK, 0);
  auto* count = styledLabel(std::to_string(row.pomodoros), 14, 600);
  count->set_margin_start(4);
  tile->pack_start(*count, Gtk::PACK_SHRINK, 0);
  // The per-day average is appended only when the caller asks for it.
  if (showAvg) {
    auto* average = styledLabel(strings.leaderboardAvgPerDay(formatAvgPerDay(row.avgPerDay)), 12, 400);
    average->get_style_context()->add_class(theme_class::hint);
    average->set_margin_start(4);
    tile->pack_start(*average, Gtk::PACK_SHRINK, 0);
  }
  return tile;
}

LeaderboardDistributionArea::LeaderboardDistributionArea(std::shared_ptr<const AppLocalizations> strings,
                                                         LeaderboardChartModel model)
    : _strings(std::move(strings)), _model(std::move(model)) {
  // The chart is fixed at 210 px high; width −1 leaves the width to the layout, and hexpand
  // stretches it.
  set_size_request(-1, 210);
  set_hexpand(true);
  set_has_tooltip(true);
  // Only the pointer's x picks the bar, so hovering anywhere in a column shows its tooltip,
  // including above a short bar or over its label. Returning false shows no tooltip outside the
  // bars.
  signal_query_tooltip().connect([this](int x, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    auto bar = barAt(x);
    if (!bar) return false;
    tooltip->set_text(leaderboardBarTooltip(*_strings, _model.points[*bar]));
    return true;
  });
}

// Splits the width right of plotLeft into n equal slots, the same split on_draw uses. Example:
// width 328 and 10 points give slots of 30; x = 100 gives (100 − 28) / 30 = 2.4, so index 2.
std::optional<size_t> LeaderboardDistributionArea::barAt(double x) const {
  const size_t n = _model.points.size();
  // With no points there is no bar, and the division below is never reached.
  if (n == 0) return std::nullopt;
  const double slot = (get_allocated_width() - plotLeft()) / static_cast<double>(n);
  // Before allocation the width may leave no room. A pointer left of the axis labels hits no bar.
  if (slot <= 0 || x < plotLeft()) return std::nullopt;
  const auto index = static_cast<size_t>((x - plotLeft()) / slot);
  return index < n ? std::optional<size_t>(index) : std::nullopt;
}

bool LeaderboardDistributionArea::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const Color primary = leaderboardColor(*this, "kv_primary", kFallbackPrimary);
  const Color tertiary = leaderboardColor(*this, "kv_tertiary", Color(0xFF4A7C59));
  const Color onSurface = leaderboardColor(*this, "kv_on_surface", Color(0xFF1C1B1F));
  const Color outlineVariant = leaderboardColor(*this, "kv_outline_variant", Color(0xFFCAC4D0));
  const Color hint = leaderboardColor(*this, "kv_hint", kFallbackHint);
  const auto words = leaderboardWords(*_strings);

  ChartText axisName;
  axisName.size = 11;
  axisName.color = hint;
  const double nameHeight = chartTextLineHeight(cr, axisName);
  // Vertical layout: the "users" axis name sits at the top, and bars run from top down to bottom.
  // Below bottom are 24 px for bar labels, then a 2 px gap and the bottom axis name.
  const double top = nameHeight + 4;
  const double bottom = height - 24 - nameHeight - 2;
  const double left = plotLeft();
  // Both sizes are clamped to at least 1, so a tiny allocation never gives a zero or negative
  // plot.
  const double plotWidth = std::max(1.0, width - left);
  const double plotHeight = std::max(1.0, bottom - top);
  paintChartText(cr, words.users, 0, 0, axisName);

  // Grid lines and number labels every step.
  ChartText number;
  number.size = 10;
  number.color = hint;
  number.align = TextAlign::end;
  number.width = left - 4;
  const double numberHeight = chartTextLineHeight(cr, number);
  for (int value = 0; value <= _model.axisTop; value += _model.step) {
    // A tick value v sits at bottom − plotHeight × v / axisTop. With axisTop 20 and plotHeight
    // 160, the value 5 lands 40 px above bottom.
    const double y = bottom - plotHeight * value / _model.axisTop;
    // No grid line at zero, because the solid baseline is drawn there after the loop.
    if (value > 0) {
      setSourceColor(cr, outlineVariant.withAlpha(90));
      cr->set_line_width(1);
      // Rounding and adding 0.5 puts the 1 px line on the centre of a pixel row, so it renders
      // sharp instead of smeared over two rows.
      cr->move_to(left, std::round(y) + 0.5);
      cr->line_to(width, std::round(y) + 0.5);
      cr->stroke();
    }
    paintChartText(cr, std::to_string(value), 0, y - numberHeight / 2, number);
  }
  setSourceColor(cr, outlineVariant);
  cr->set_line_width(1);
  cr->move_to(left, std::round(bottom) + 0.5);
  cr->line_to(width, std::round(bottom) + 0.5);
  cr->stroke();

  const size_t n = _model.points.size();
  // Using at least 1 keeps the slot finite when there are no points. Each bar is centred in its
  // slot.
  const double slot = plotWidth / static_cast<double>(std::max<size_t>(n, 1));
  // Labels are drawn under every stride-th bar, starting with the first.
  const int stride = leaderboardLabelStride(n, width);
  ChartText barLabel;
  barLabel.size = 10;
  barLabel.color = hint;
  barLabel.align = TextAlign::centre;
  // Labels get at least 28 px even when slots are narrower, so they can overhang their neighbours.
  barLabel.width = std::max(slot, 28.0);
  for (size_t i = 0; i < n; ++i) {
    const auto& point = _model.points[i];
    const double centre = left + slot * (static_cast<double>(i) + 0.5);
    const double barHeight = plotHeight * point.userCount / _model.axisTop;
    const double x = centre - _model.barWidth / 2;
    // Any bar whose pomodoro count equals the user's own is highlighted.
    const bool own = point.pomodoros == _model.ownPomodoros;
    if (barHeight > 0) {
      cr->begin_new_path();
      // The corner radius is at most 2, and never more than half the bar width or the bar height,
      // so a very short or thin bar still forms a valid outline.
      const double r = std::min(2.0, std::min(_model.barWidth / 2, barHeight));
      // The path runs up the left side, arcs the top-left corner from 180° to 270° and the
      // top-right corner from 270° to 360°, then goes down the right side and closes along the
      // baseline.
      cr->move_to(x, bottom);
      cr->line_to(x, bottom - barHeight + r);
      cr->arc(x + r, bottom - barHeight + r, r, M_PI, 1.5 * M_PI);
      cr->arc(x + _model.barWidth - r, bottom - barHeight + r, r, 1.5 * M_PI, 2 * M_PI);
      cr->line_to(x + _model.barWidth, bottom);
      cr->close_path();
      setSourceColor(cr, own ? tertiary : primary.withAlpha(180));
      // fill_preserve keeps the path so the own bar can also get a 1.2 px outline in the
      // on-surface colour.
      if (own) {
        cr->fill_preserve();
        setSourceColor(cr, onSurface);
        cr->set_line_width(1.2);
        cr->stroke();
      } else {
        cr->fill();
      }
    }
    if (static_cast<int>(i) % stride == 0) {
      paintChartText(cr, std::to_string(point.pomodoros), centre - barLabel.width / 2, bottom + 4, barLabel);
    }
  }
  ChartText bottomName = axisName;
  bottomName.align = TextAlign::centre;
  bottomName.width = plotWidth;
  // The bottom axis name is centred under the plot area, not under the whole width.
  paintChartText(cr, words.pomodoros, left, height - nameHeight, bottomName);
  return true;
}

std::unique_ptr<Gtk::Box> makeLeaderboardDistribution(std::shared_ptr<const AppLocalizations> strings,
                                                      const std::vector<DistributionPoint>& points,
                                                      const std::optional<LeaderboardMeta>& meta,
                                                      const std::string& windowLabel) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // With no points the box stays empty: no heading over a blank chart.
  if (points.empty()) return box;
  auto* heading = styledLabel(leaderboardDistributionHeading(*strings, windowLabel), 14, 700);
  heading->set_xalign(0);
  heading->set_margin_bottom(8);
  box->pack_start(*heading, Gtk::PACK_SHRINK, 0);
  auto rankLine = leaderboardRankLine(*strings, meta);
  auto* chart = Gtk::make_managed<LeaderboardDistributionArea>(strings, leaderboardChartModel(points, meta));
  box->pack_start(*chart, Gtk::PACK_SHRINK, 0);
  // Without a rank line from leaderboardRankLine, the chart is the last child.
  if (rankLine) {
    auto* rank = styledLabel(*rankLine, 12, 500);
    rank->set_name("leaderboard-rank-line");
    rank->set_xalign(0);
    rank->set_margin_top(6);
    // The rank line is coloured with the theme's primary colour through a foreground attribute
    // added on top of its size and weight.
    colourLabel(*rank, leaderboardColor(*rank, "kv_primary", kFallbackPrimary));
    box->pack_start(*rank, Gtk::PACK_SHRINK, 0);
  }
  return box;
}

std::unique_ptr<Gtk::Box> makeLeaderboardCountryCard(const AppLocalizations& strings,
                                                     const std::vector<CountryRank>& countries) {
  auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // With no countries the box stays empty and gets no card styling.
  if (countries.empty()) return card;
  card->get_style_context()->add_class(theme_class::card);
  auto* heading = styledLabel(strings.leaderboardTopCountries(), 14, 700);
  heading->set_xalign(0);
  heading->set_margin_bottom(4);  // with the rows' spacing: 8 px
  card->pack_start(*heading, Gtk::PACK_SHRINK, 0);
  for (size_t i = 0; i < countries.size(); ++i) {
    const auto& country = countries[i];
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    // The badge shows the list position, counted from 1, so the order of countries decides who
    // gets the medal colours.
    row->pack_start(*Gtk::make_managed<LeaderboardBadge>(static_cast<int>(i + 1)), Gtk::PACK_SHRINK, 0);
    auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    middle->set_margin_start(10);
    const std::string flag = countryFlagEmoji(country.country);
    if (!flag.empty()) {
      auto* flagLabel = styledLabel(flag, 18, 400);
      flagLabel->set_margin_end(6);
      middle->pack_start(*flagLabel, Gtk::PACK_SHRINK, 0);
    }
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* name = styledLabel(leaderboardCountryName(country.country, strings.localeName()), 14, 600);
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    auto* stats = styledLabel(
        strings.leaderboardCountryStats(country.userCount, formatDecimal(country.avgPomodoros, 1)), 12, 400);
    stats->set_xalign(0);
    stats->get_style_context()->add_class(theme_class::hint);
    column->pack_start(*name, Gtk::PACK_SHRINK, 0);
    column->pack_start(*stats, Gtk::PACK_SHRINK, 0);
    middle->pack_start(*column, Gtk::PACK_EXPAND_WIDGET, 0);
    row->pack_start(*middle, Gtk::PACK_EXPAND_WIDGET, 0);
    auto* total = styledLabel(std::to_string(country.totalPomodoros), 14, 700);
    colourLabel(*total, leaderboardColor(*total, "kv_primary", kFallbackPrimary));
    row->pack_start(*total, Gtk::PACK_SHRINK, 0);
    auto* tomato = styledLabel("🍅", 12, 400);
    tomato->set_margin_start(2);
    row->pack_start(*tomato, Gtk::PACK_SHRINK, 0);
    card->pack_start(*row, Gtk::PACK_SHRINK, 0);
  }
  return card;
}

}  // namespace kelvara
