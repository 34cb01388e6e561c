#include "app/features/history/charts/rank_tile.h"

#include <cmath>

#include "app/base/date_time.h"
#include "app/core/tagged_title.h"
#include "app/core/tagged_title_attributes.h"
#include "app/core/text_style_attributes.h"
#include "app/core/theme_css.h"
#include "app/features/history/charts/chart_painting.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

using namespace rank_tile;

namespace {

// Splits the instant into local date parts, then joins the locale's "Md" date skeleton and the
// time of day in the given clock style with a space.
std::string monthDayTime(const AppLocalizations& strings, const ClockStyle& clock, Instant t) {
  const DateTime local = DateTime::localFromInstant(t);
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(local.year())},
                                         std::chrono::month{static_cast<unsigned>(local.month())},
                                         std::chrono::day{static_cast<unsigned>(local.day())}};
  return formatDateSkeleton(strings.localeName(), "Md", date) + " " +
         formatTimeOfDay(clock, TimeOfDay{local.hour(), local.minute()});
}

// Shared look for every label: the role's style class, the hint class if asked, start alignment, a
// single line, and an ellipsis at the end when the text is too wide.
void styleLabel(Gtk::Label& label, TextStyleRole role, bool hint) {
  label.get_style_context()->add_class(textStyleClass(role));
  if (hint) label.get_style_context()->add_class(theme_class::hint);
  label.set_halign(Gtk::ALIGN_START);
  label.set_xalign(0);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_single_line_mode(true);
}

}  // namespace

Color rankMedalColor(int rank, Color hint) {
  switch (rank) {
    case 1: return kGold;
    case 2: return kSilver;
    case 3: return kBronze;
    default: return hint;
  }
}

std::string rankStatusLine(const AppLocalizations& strings, const ClockStyle& clock, const RankRow& row) {
  // Only the exact locale name "zh" selects Chinese words; every other locale gets English,
  // whatever the localizations hold.
  const bool zh = strings.localeName() == "zh";
  std::string line = row.isCompleted ? (zh ? "✓ 已完成" : "✓ Done") : (zh ? "○ 未完成" : "○ Open");
  line += "  ·  ";
  line += zh ? "添加 " : "Added ";
  line += monthDayTime(strings, clock, row.createdAt);
  // Needs both the flag and a time; a completed row without completedAt shows only its added time.
  if (row.isCompleted && row.completedAt) {
    line += "  ·  ";
    line += zh ? "完成 " : "Completed ";
    line += monthDayTime(strings, clock, *row.completedAt);
  }
  return line;
}

void paintRankBadge(const Cairo::RefPtr<Cairo::Context>& cr, const RankRow& row, const ChartColors& colors,
                    bool text) {
  const Color medal = rankMedalColor(row.rank, colors.hint);
  // The badge fills a kBadgeSize square at the origin, and half the size is also the radius: with
  // size 22 the disc is centred at (11, 11) with radius 11.
  const double centre = kBadgeSize / 2;
  cr->save();
  cr->begin_new_path();
  if (row.isCompleted) {
    cr->arc(centre, centre, centre, 0, 2 * M_PI);
    // Ranks 1 to 3 get a translucent tint of their medal; the others get the surface container
    // colour, with a hint-coloured number.
    setSourceColor(cr, row.rank <= 3 ? medal.withAlpha(kBadgeFillAlpha) : colors.surfaceContainerHighest);
    cr->fill();
  } else {
    // The radius shrinks by half the 1 px line width so the ring's stroke stays inside the square.
    cr->arc(centre, centre, centre - 0.5, 0, 2 * M_PI);
    setSourceColor(cr, medal);
    cr->set_line_width(1);
    cr->stroke();
  }
  if (text) {
    ChartText number;
    number.size = 11;
    number.weight = 700;
    number.align = TextAlign::centre;
    number.width = kBadgeSize;
    number.color = medal;
    // Centres the single text line vertically: with a 22 px badge and a 15 px line height the text
    // starts at y 3.5.
    paintChartText(cr, std::to_string(row.rank), 0, (kBadgeSize - chartTextLineHeight(cr, number)) / 2, number);
  }
  cr->restore();
}

RankTile::RankTile(std::shared_ptr<const AppLocalizations> strings, ClockStyle clock, const AppTheme& theme,
                   RankRow row)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      _strings(std::move(strings)),
      _clock(std::move(clock)),
      _theme(theme),
      _colors(ChartColors::of(theme)),
      _row(std::move(row)) {
  set_margin_top(5);
  set_margin_bottom(5);
  _badge.set_size_request(static_cast<int>(kBadgeSize), static_cast<int>(kBadgeSize));
  _badge.set_valign(Gtk::ALIGN_CENTER);
  _badge.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    paintRankBadge(cr, _row, _colors);
    return true;
  });
  pack_start(_badge, Gtk::PACK_SHRINK);

  styleLabel(_title, TextStyleRole::bodyMedium, false);
  styleLabel(_status, TextStyleRole::bodySmall, true);
  styleLabel(_parent, TextStyleRole::bodySmall, true);
  _status.set_margin_top(2);
  _parent.set_margin_top(1);
  // Keeps show_all_children below from showing this label, so only _refresh decides whether it is
  // visible.
  _parent.set_no_show_all(true);  // shown only for a sub-todo with a known parent
  _column.pack_start(_title, Gtk::PACK_SHRINK);
  _column.pack_start(_status, Gtk::PACK_SHRINK);
  _column.pack_start(_parent, Gtk::PACK_SHRINK);
  _column.set_margin_start(10);
  _column.set_valign(Gtk::ALIGN_CENTER);
  pack_start(_column, Gtk::PACK_EXPAND_WIDGET);

  _tomato.set_valign(Gtk::ALIGN_CENTER);
  pack_start(_tomato, Gtk::PACK_SHRINK);
  styleLabel(_count, TextStyleRole::bodySmall, false);
  _count.set_margin_start(3);
  _count.set_valign(Gtk::ALIGN_CENTER);
  pack_start(_count, Gtk::PACK_SHRINK);
  show_all_children();
  // Fills in the first row's text and badge before the tile is shown.
  _refresh();
}

void RankTile::setRow(RankRow row) {
  _row = std::move(row);
  _refresh();
}

void RankTile::setTheme(const AppTheme& theme) {
  _theme = theme;
  _colors = ChartColors::of(theme);
  _refresh();
}

void RankTile::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  _strings = std::move(strings);
  _refresh();
}

void RankTile::_refresh() {
  const Pango::AttrList medium = lineHeightAttributes(_theme.text[TextStyleRole::bodyMedium]);
  // Tag prefixes come first in the title and are coloured primary, with the bodyMedium line
  // height.
  auto title = tagPrefixedTitleAttributes(tagPrefixedTitleRuns(_row.tags, _row.title), medium, _colors.primary);
  _title.set_text(title.text);
  _title.set_attributes(title.attributes);

  _status.set_text(rankStatusLine(*_strings, _clock, _row));
  if (_row.parentTitle) {
    // The parent line is a plain arrow run followed by the parent's own tag-prefixed runs, styled
    // as bodySmall.
    std::vector<TitleRun> runs{{"↳ ", false}};
    for (auto& run : tagPrefixedTitleRuns(_row.parentTags, *_row.parentTitle)) runs.push_back(std::move(run));
    const Pango::AttrList small = lineHeightAttributes(_theme.text[TextStyleRole::bodySmall]);
    auto parent = tagPrefixedTitleAttributes(runs, small, _colors.primary);
    _parent.set_text(parent.text);
    _parent.set_attributes(parent.attributes);
    _parent.show();
  } else {
    _parent.set_text("");
    _parent.hide();
  }
  _count.set_text(std::to_string(_row.count));
  // The badge draws only through its handler, so a changed row or colour needs this explicit
  // redraw.
  _badge.queue_draw();
}

}  // namespace kelvara
