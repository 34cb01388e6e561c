/*
 * Provides the warehouse screen's two custom-range dialogs and the coroutines that show them. The
 * day picker keeps a month-calendar model for each end, bounded by dayRangePickerSetup, and
 * enables confirm only while the start is not after the end. The year/month picker drives
 * YearMonthRangeRules from four combo boxes and enables confirm only while the rules are valid.
 * Each card reports through its done callback, with nullopt on cancel. presentPicker ties that
 * callback to a ModalResult that the DialogHost presentation is awaited on.
 */
#include "app/features/history/screen/range_pickers.h"

#include <algorithm>
#include <string>

#include "app/base/log.h"
#include "app/core/theme_css.h"
#include "app/core/ui/dialog_host.h"
#include "app/core/ui/modal_result.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

using std::chrono::year_month_day;

// Only the year, month and day are kept, so the time of day is dropped.
year_month_day dateOf(const DateTime& localDay) {
  return year_month_day{std::chrono::year(static_cast<int>(localDay.year())),
                        std::chrono::month(static_cast<unsigned>(localDay.month())),
                        std::chrono::day(static_cast<unsigned>(localDay.day()))};
}

MonthCalendarModel calendarFrom(const DayRangePickerSetup& setup, Instant initial) {
  // The bounds and the initial choice are taken at local midnight, so the calendar compares whole
  // days.
  return MonthCalendarModel({DateTime::localMidnightOf(setup.firstDate), DateTime::localMidnightOf(setup.lastDate)},
                            DateTime::localMidnightOf(initial));
}

void styleTitle(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
}

void styleButtons(Gtk::Box& box, Gtk::Button& cancel, Gtk::Button& confirm) {
  box.set_halign(Gtk::ALIGN_END);
  cancel.get_style_context()->add_class(theme_class::textButton);
  confirm.get_style_context()->add_class(theme_class::filledButton);
  confirm.get_style_context()->add_class("suggested-action");
  box.pack_start(cancel, Gtk::PACK_SHRINK);
  box.pack_start(confirm, Gtk::PACK_SHRINK);
}

void padCard(Gtk::Box& card) {
  card.set_margin_start(20);
  card.set_margin_end(20);
  card.set_margin_top(20);
  card.set_margin_bottom(16);
}

}  // namespace

// dayRangePickerSetup(now) is computed afresh for each model. The calendars take the models, so
// the models must be declared, and so constructed, before the calendars.
DayRangePickerCard::DayRangePickerCard(const AppLocalizations& strings, Instant now,
                                       std::function<void(std::optional<CustomRange>)> done)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _done(std::move(done)),
      _startModel(calendarFrom(dayRangePickerSetup(now), dayRangePickerSetup(now).initialStart)),
      _endModel(calendarFrom(dayRangePickerSetup(now), dayRangePickerSetup(now).initialEnd)),
      _startCalendar(_startModel, strings.localeName()),
      _endCalendar(_endModel, strings.localeName()) {
  set_name("day-range-picker");
  padCard(*this);
  const bool zh = isChineseStrings(strings);
  _hint.set_text(strings.customRangePickHint());
  styleTitle(_hint);
  _startLabel.set_text(zh ? "起" : "Start");
  _endLabel.set_text(zh ? "止" : "End");
  for (Gtk::Label* label : {&_startLabel, &_endLabel}) {
    label->set_xalign(0);
    label->get_style_context()->add_class(theme_class::hint);
  }
  _startCalendar.set_name("range-start-calendar");
  _endCalendar.set_name("range-end-calendar");
  pack_start(_hint, Gtk::PACK_SHRINK);
  pack_start(_startLabel, Gtk::PACK_SHRINK);
  pack_start(_startCalendar, Gtk::PACK_SHRINK);
  pack_start(_endLabel, Gtk::PACK_SHRINK);
  pack_start(_endCalendar, Gtk::PACK_SHRINK);
  _cancel.set_label(strings.cancel());
  _confirm.set_label(strings.confirm());
  styleButtons(_buttons, _cancel, _confirm);
  pack_start(_buttons, Gtk::PACK_SHRINK);

  // A change on either calendar re-checks whether confirm is allowed.
  for (MonthCalendar* calendar : {&_startCalendar, &_endCalendar}) {
    calendar->signal_changed().connect([this] { _refresh(); });
  }
  _cancel.signal_clicked().connect([this] { _done(std::nullopt); });
  _confirm.signal_clicked().connect([this] {
    // Checked again at click time, so a reversed range is never reported.
    if (!canConfirm()) return;
    _done(dayRangeOf(localMidnight(start()), localMidnight(end())));
  });
  // Sets the initial sensitivity of confirm from the setup's initial days.
  _refresh();
  show_all();
}

// Chooses a day as a user would: page to its month, pick the day if that month is actually shown,
// redraw, and re-check confirm.
void DayRangePickerCard::_select(MonthCalendarModel& model, MonthCalendar& calendar, year_month_day day) {
  const int year = static_cast<int>(day.year());
  const int month = static_cast<int>(static_cast<unsigned>(day.month()));
  model.page(year, month);
  // Paging stops at the range's months: a day of a month beyond them is not there to click.
  if (model.shownYear() == year && model.shownMonth() == month) {
    model.pick(static_cast<int>(static_cast<unsigned>(day.day())));
  }
  calendar.render();
  _refresh();
}

void DayRangePickerCard::selectStart(year_month_day day) { _select(_startModel, _startCalendar, day); }
void DayRangePickerCard::selectEnd(year_month_day day) { _select(_endModel, _endCalendar, day); }
year_month_day DayRangePickerCard::start() const { return dateOf(_startModel.chosen()); }
year_month_day DayRangePickerCard::end() const { return dateOf(_endModel.chosen()); }

// Equal days pass, giving a one-day range.
bool DayRangePickerCard::canConfirm() const { return start() <= end(); }

void DayRangePickerCard::_refresh() { _confirm.set_sensitive(canConfirm()); }

YearMonthRangePickerCard::YearMonthRangePickerCard(const AppLocalizations& strings, CustomGrain grain, Instant now,
                                                   std::function<void(std::optional<CustomRange>)> done)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      _rules(YearMonthRangeRules::initialFor(grain, now)),
      _done(std::move(done)) {
  set_name("year-month-range-picker");
  padCard(*this);
  const bool zh = isChineseStrings(strings);
  if (_rules.isMonth()) {
    _title.set_text(zh ? "选择起止月份" : "Pick start & end month");
  } else {
    _title.set_text(zh ? "选择起止年份" : "Pick start & end year");
  }
  styleTitle(_title);
  _title.set_margin_bottom(16);
  pack_start(_title, Gtk::PACK_SHRINK);
  _fromYear.set_name("range-from-year");
  _toYear.set_name("range-to-year");
  _fromMonth.set_name("range-from-month");
  _toMonth.set_name("range-to-month");
  // The combos are filled while _filling is set. Their changed handlers are connected only after
  // the rows are built.
  _filling = true;
  for (Gtk::ComboBoxText* combo : {&_fromYear, &_toYear}) {
    // Each year is both the id and the text, so set_active_id and the number parsing in _onChanged
    // work on the id.
    for (int year : _rules.years()) combo->append(std::to_string(year), std::to_string(year));
  }
  _fromYear.set_active_id(std::to_string(_rules.fromYear()));
  _toYear.set_active_id(std::to_string(_rules.toYear()));
  if (_rules.isMonth()) {
    _fillMonths(_fromMonth, _rules.fromYear(), _rules.fromMonth());
    _fillMonths(_toMonth, _rules.toYear(), _rules.toMonth());
  }
  _filling = false;
  // In year mode the rows get no month combo. The month combos stay unpacked, though they still
  // get a changed handler below.
  Gtk::Box& start = _row(zh ? "起" : "Start", _fromYear, _rules.isMonth() ? &_fromMonth : nullptr);
  Gtk::Box& end = _row(zh ? "止" : "End", _toYear, _rules.isMonth() ? &_toMonth : nullptr);
  end.set_margin_top(8);
  pack_start(start, Gtk::PACK_SHRINK);
  pack_start(end, Gtk::PACK_SHRINK);
  _cancel.set_label(zh ? "取消" : "Cancel");
  _confirm.set_label(zh ? "确定" : "Confirm");
  styleButtons(_buttons, _cancel, _confirm);
  _buttons.set_margin_top(16);
  pack_start(_buttons, Gtk::PACK_SHRINK);
  for (Gtk::ComboBoxText* combo : {&_fromYear, &_toYear, &_fromMonth, &_toMonth}) {
    // Every combo change goes through _onChanged, wrapped by runGuarded under the label "range
    // picker".
    combo->signal_changed().connect([this] { runGuarded("range picker", [this] { _onChanged(); }); });
  }
  _cancel.signal_clicked().connect([this] { _done(std::nullopt); });
  _confirm.signal_clicked().connect([this] {
    // Only a range from the rules is reported; otherwise the click does nothing.
    if (auto range = _rules.confirm()) _done(std::move(range));
  });
  _refresh();
  show_all();
}

Gtk::Box& YearMonthRangePickerCard::_row(const std::string& label, Gtk::ComboBoxText& year, Gtk::ComboBoxText* month) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->set_xalign(0);
  caption->set_size_request(36, -1);
  row->pack_start(*caption, Gtk::PACK_SHRINK);
  row->pack_start(year, Gtk::PACK_SHRINK);
  if (month) row->pack_start(*month, Gtk::PACK_SHRINK);
  return *row;
}

void YearMonthRangePickerCard::_fillMonths(Gtk::ComboBoxText& combo, int year, int month) {
  combo.remove_all();
  const auto months = _rules.monthsFor(year);
  for (int m : months) combo.append(std::to_string(m), std::to_string(m));
  // A month the year does not offer shows as its last one.
  const bool offered = std::find(months.begin(), months.end(), month) != months.end();
  // A month the year does not offer is replaced: a month of 11 in a year offering 1 to 6 shows 6.
  // The offered list must not be empty here, since back() is taken.
  combo.set_active_id(std::to_string(offered ? month : months.back()));
}

void YearMonthRangePickerCard::_chooseYear(Gtk::ComboBoxText& combo, int year) {
  combo.set_active_id(std::to_string(year));
}

void YearMonthRangePickerCard::_chooseMonth(Gtk::ComboBoxText& combo, int month) {
  combo.set_active_id(std::to_string(month));
}

void YearMonthRangePickerCard::_onChanged() {
  // Re-entry guard: combo changes made while filling, including the refills done below, are
  // ignored.
  if (_filling) return;
  // An empty id, as after remove_all, reads as no value.
  const auto number = [](Gtk::ComboBoxText& combo) -> std::optional<int> {
    const Glib::ustring id = combo.get_active_id();
    if (id.empty()) return std::nullopt;
    return std::stoi(id.raw());
  };
  _filling = true;
  // A new year goes to the rules first. The month combo is then refilled with the months that year
  // offers, showing the rules' current month or the last offered one.
  if (auto year = number(_fromYear); year && *year != _rules.fromYear()) {
    _rules.setFromYear(*year);
    if (_rules.isMonth()) _fillMonths(_fromMonth, _rules.fromYear(), _rules.fromMonth());
  }
  if (auto year = number(_toYear); year && *year != _rules.toYear()) {
    _rules.setToYear(*year);
    if (_rules.isMonth()) _fillMonths(_toMonth, _rules.toYear(), _rules.toMonth());
  }
  // Months are read back after any refill, so a month moved to the last offered one becomes the
  // rules' month too.
  if (_rules.isMonth()) {
    if (auto month = number(_fromMonth)) _rules.setFromMonth(*month);
    if (auto month = number(_toMonth)) _rules.setToMonth(*month);
  }
  _filling = false;
  _refresh();
}

void YearMonthRangePickerCard::_refresh() { _confirm.set_sensitive(_rules.isValid()); }

std::vector<int> YearMonthRangePickerCard::offeredYears() const { return _rules.years(); }

std::vector<int> YearMonthRangePickerCard::offeredMonths(bool fromRow) const {
  return _rules.monthsFor(fromRow ? _rules.fromYear() : _rules.toYear());
}

// The month the combo shows, or none when nothing is active.
std::optional<int> YearMonthRangePickerCard::shownMonth(bool fromRow) const {
  const Glib::ustring id = (fromRow ? _fromMonth : _toMonth).get_active_id();
  if (id.empty()) return std::nullopt;
  return std::stoi(id.raw());
}

namespace {

template <typename Card, typename... Args>
Task<std::optional<CustomRange>> presentPicker(DialogHost& dialogs, std::string name, Args... args) {
  ModalResult<CustomRange> result;
  // The card gets the forwarded arguments followed by a done callback that finishes a copy of
  // result.
  auto card = std::make_unique<Card>(args..., [result](std::optional<CustomRange> range) { result.finish(range); });
  DialogOptions options;
  options.name = std::move(name);
  auto shown = dialogs.present(*card, result, options);
  co_return co_await std::move(shown);  // the card lives in this frame until the answer
}

}  // namespace

Task<std::optional<CustomRange>> pickDayRange(DialogHost& dialogs, std::shared_ptr<const AppLocalizations> strings,
                                              Instant now) {
  // std::cref passes the strings by reference through Args, which are taken by value. The
  // shared_ptr parameter keeps them alive in this frame while the dialog is up.
  co_return co_await presentPicker<DayRangePickerCard>(dialogs, "day-range-layer", std::cref(*strings), now);
}

Task<std::optional<CustomRange>> pickYearMonthRange(DialogHost& dialogs,
                                                    std::shared_ptr<const AppLocalizations> strings,
                                                    CustomGrain grain, Instant now) {
  co_return co_await presentPicker<YearMonthRangePickerCard>(dialogs, "year-month-range-layer", std::cref(*strings),
                                                             grain, now);
}

}  // namespace kelvara
