/*
 * Builds the GTK schedule sheet around a ScheduleModel and runs it as a modal. Every widget
 * handler changes the model and then calls _refresh. _refresh writes the whole model back into the
 * widgets with _syncing set, so the signals those writes fire return early instead of changing the
 * model again. show hands the sheet to the sheet host and keeps it alive until an answer arrives.
 * The time and end-date pickers run as detached coroutines that check the sheet is still alive
 * before touching it, and confirming builds the result from the model at the clock's current time.
 */
#include "app/features/tasks/schedule_sheet.h"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/core/theme_css.h"
#include "app/core/ui/date_picker.h"
#include "app/core/ui/month_calendar.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/sheet_host.h"
#include "app/core/ui/time_picker.h"
#include "app/data/models/app_settings.h"
#include "app/data/models/calendar_date.h"
#include "app/data/repositories/settings_providers.h"
#include "app/l10n/app_localizations_extras.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/l10n/locale_formatting.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

// One repeat-kind chip: the value stored in the model and its two display texts, of which _text
// picks one.
struct RepeatKind {
  const char* type;
  const char* english;
  const char* chinese;
};
constexpr RepeatKind kRepeatKinds[] = {
    {"daily", "Daily", "每天"}, {"weekly", "Weekly", "每周"}, {"monthly", "Monthly", "每月"}, {"yearly", "Yearly", "每年"}};

// Makes a managed label, left-aligned and given the role's style class. Its parent container owns
// it once it is packed.
Gtk::Label& label(const std::string& text, TextStyleRole role = TextStyleRole::bodyLarge) {
  auto* l = Gtk::make_managed<Gtk::Label>();
  l->set_text(text);
  l->set_xalign(0);
  l->get_style_context()->add_class(textStyleClass(role));
  return *l;
}

Gtk::Image& icon(const char* name) { return *Gtk::make_managed<Gtk::Image>(name, Gtk::ICON_SIZE_BUTTON); }

// Draws a toggle or radio button as a plain pressed or released button styled as a chip. A click
// does not move the focus onto it.
void chip(Gtk::ToggleButton& button) {
  button.set_mode(false);
  button.get_style_context()->add_class(theme_class::chip);
  button.set_focus_on_click(false);
}

// Chips wrap onto more lines in a narrow window.
void setUpChipFlow(Gtk::FlowBox& flow, guint perLine) {
  flow.set_selection_mode(Gtk::SELECTION_NONE);
  flow.set_max_children_per_line(perLine);
  // Not fewer, or the sheet asks for the height of one chip a line.
  flow.set_min_children_per_line(4);
  flow.set_column_spacing(6);
  flow.set_row_spacing(6);
  flow.set_homogeneous(false);
}

void addChip(Gtk::FlowBox& flow, Gtk::Widget& chipButton) {
  flow.add(chipButton);
  // The chip takes the focus, not the flow box's wrapper around it.
  if (auto* wrapper = chipButton.get_parent()) wrapper->set_can_focus(false);
}

}  // namespace

// Gathers the arguments into ScheduleInputs, builds the sheet and presents it under a fixed name.
// The returned task yields whatever the sheet finishes with.
Task<std::optional<ScheduleResult>> ScheduleSheet::show(ScreenContext& context, bool repeatAllowed,
                                                        std::optional<DateTime> deadline, std::optional<bool> wholeDay,
                                                        std::optional<std::string> repeatType,
                                                        std::optional<std::vector<int64_t>> repeatDays,
                                                        std::optional<DateTime> endsOn, std::optional<int64_t> maxCount) {
  ModalResult<ScheduleResult> result;
  ScheduleInputs inputs{repeatAllowed, std::move(deadline), wholeDay, std::move(repeatType),
                        std::move(repeatDays), std::move(endsOn), maxCount};
  auto sheet = std::make_unique<ScheduleSheet>(context, inputs, result);
  SheetOptions options;
  options.name = "schedule-sheet";
  auto shown = context.sheets().present(*sheet, result, options);
  // The sheet lives in this frame until the answer is there.
  auto wait = [](std::unique_ptr<ScheduleSheet> sheet, Task<std::optional<ScheduleResult>> shown)
      -> Task<std::optional<ScheduleResult>> {
    // The coroutine captures nothing: the sheet and the presented task are parameters moved into
    // its frame, and that frame outlives show's own stack frame.
    auto answer = co_await std::move(shown);
    // The sheet is destroyed only once the answer is there, so its widgets stay valid while it is
    // shown. Its destructor also clears the alive flag.
    sheet.reset();
    co_return answer;
  };
  return wait(std::move(sheet), std::move(shown));
}

// _now() reads _context, so _context has to be built before _model. The calendar widget takes the
// model's own MonthCalendarModel by reference, so paging and picking on it change the model
// directly.
ScheduleSheet::ScheduleSheet(ScreenContext& context, const ScheduleInputs& inputs, ModalResult<ScheduleResult> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      _context(context),
      _strings(context.container().read(stringsProvider)),
      _model(inputs, _now()),
      _result(std::move(result)),
      _calendar(_model.oneOffCalendar(), _strings->localeName()) {
  set_name("schedule");
  set_margin_start(20);
  set_margin_end(20);
  set_margin_top(16);
  set_margin_bottom(24);
  _build();
  _refresh();
  show_all();
  _refresh();  // visibility of the sections after show_all
}

// Clears the flag. Once the member itself is gone, the pickers' weak copies expire and their
// coroutines drop the picked value.
ScheduleSheet::~ScheduleSheet() { *_alive = false; }

std::string ScheduleSheet::_text(const char* english, const char* chinese) const {
  // These labels exist only in English and Chinese. Any strings that are not Chinese get the
  // English text.
  return isChineseStrings(*_strings) ? chinese : english;
}

// Read from the clock provider on each call, so the result built at confirm uses the time of
// confirming, not the time the sheet opened.
DateTime ScheduleSheet::_now() const {
  const std::shared_ptr<Clock>& clock = _context.container().read(clockProvider);
  return DateTime::localFromInstant(clock->now());
}

bool ScheduleSheet::_use12Hour() const {
  const AsyncValue<AppSettings>& settings = _context.container().read(settingsProvider);
  return settings.hasValue() && settings.value()->use12HourFormat;  // off while loading, as by default
}

void ScheduleSheet::_build() {
  // Heading and close button.
  _title.set_text(_strings->scheduleLabel());
  _title.set_xalign(0);
  _title.set_hexpand(true);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleLarge));
  _close.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  _close.set_relief(Gtk::RELIEF_NONE);
  _close.set_name("schedule-close");
  _close.set_tooltip_text(_strings->close());
  _close.get_accessible()->set_name(_strings->close());
  _close.get_style_context()->add_class(theme_class::iconButton);
  // Closing finishes the modal without a value, the same as Cancel.
  _close.signal_clicked().connect([this] { _result.finish(); });
  _header.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);
  _header.pack_start(_close, Gtk::PACK_SHRINK);
  pack_start(_header, Gtk::PACK_SHRINK);

  // Without repeat permission no mode choice is packed, and the sheet stays on the one-off body.
  if (_model.repeatAllowed()) pack_start(_buildModeChoice(), Gtk::PACK_SHRINK);
  _bodies.set_homogeneous(false);
  _bodies.set_vhomogeneous(false);
  _bodies.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  // Both bodies stay built. _refresh only switches the visible child, by these names.
  _bodies.add(_buildOneOffBody(), "oneOff");
  _bodies.add(_buildRepeatBody(), "repeat");
  pack_start(_bodies, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  // The time row and the end section sit below both bodies. _refresh hides the end section outside
  // repeat mode.
  pack_start(_buildTimeRow(), Gtk::PACK_SHRINK);
  pack_start(_buildEndSection(), Gtk::PACK_SHRINK);

  _cancel.set_label(_strings->cancel());
  _cancel.get_style_context()->add_class(theme_class::textButton);
  _cancel.signal_clicked().connect([this] { _result.finish(); });
  _ok.set_label(_strings->confirmCap());
  _ok.set_name("schedule-ok");
  _ok.get_style_context()->add_class(theme_class::filledButton);
  _ok.get_style_context()->add_class("suggested-action");
  // Confirm runs under runGuarded with a label. Cancel and Close only finish.
  _ok.signal_clicked().connect([this] { runGuarded("schedule confirm", [this] { _confirm(); }); });
  _actions.set_homogeneous(true);
  _actions.pack_start(_cancel, Gtk::PACK_EXPAND_WIDGET);
  _actions.pack_start(_ok, Gtk::PACK_EXPAND_WIDGET);
  pack_start(_actions, Gtk::PACK_SHRINK);
}

Gtk::Widget& ScheduleSheet::_buildModeChoice() {
  _modes.get_style_context()->add_class(theme_class::segmented);
  _modes.get_style_context()->add_class("linked");
  _modes.set_homogeneous(true);
  auto setUp = [this](Gtk::RadioButton& button, const char* iconName, const std::string& text, ScheduleMode mode,
                      const char* name) {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    content->set_halign(Gtk::ALIGN_CENTER);
    content->pack_start(icon(iconName), Gtk::PACK_SHRINK);
    content->pack_start(label(text, TextStyleRole::labelLarge), Gtk::PACK_SHRINK);
    button.add(*content);
    button.set_mode(false);
    button.set_name(name);
    // On a switch, both buttons of the group fire toggled. Only the one turned on changes the
    // mode, and none does while _refresh is setting them.
    button.signal_toggled().connect([this, &button, mode] {
      if (_syncing || !button.get_active()) return;
      _model.setMode(mode);
      _refresh();
    });
    _modes.pack_start(button, Gtk::PACK_EXPAND_WIDGET);
  };
  // Grouped before setUp so the two buttons exclude each other.
  _repeatMode.join_group(_oneOffMode);
  setUp(_oneOffMode, "x-office-calendar-symbolic", _strings->scheduleModeOneOff(), ScheduleMode::oneOff,
        "schedule-mode-one-off");
  setUp(_repeatMode, "media-playlist-repeat-symbolic", _strings->scheduleModeRepeat(), ScheduleMode::repeat,
        "schedule-mode-repeat");
  return _modes;
}

Gtk::Widget& ScheduleSheet::_buildOneOffBody() {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  card->get_style_context()->add_class(theme_class::card);
  _calendar.set_name("schedule-calendar");
  _calendar.set_margin_start(8);
  _calendar.set_margin_end(8);
  _calendar.set_margin_top(8);
  _calendar.set_margin_bottom(8);
  card->pack_start(_calendar, Gtk::PACK_SHRINK);
  _oneOffBody.pack_start(*card, Gtk::PACK_SHRINK);
  return _oneOffBody;
}

Gtk::Widget& ScheduleSheet::_buildRepeatBody() {
  // At most four kinds a line and seven weekdays a line. setUpChipFlow keeps at least four a line.
  setUpChipFlow(_kinds, 4);
  setUpChipFlow(_weekdayChips, 7);
  Gtk::RadioButton::Group group;
  for (const auto& kind : kRepeatKinds) {
    auto button = std::make_unique<Gtk::RadioButton>(group, _text(kind.english, kind.chinese));
    chip(*button);
    button->set_name(std::string("repeat-") + kind.type);
    // Clicked, not toggled: choosing the selected kind again also empties the days.
    button->signal_clicked().connect([this, type = std::string(kind.type)] {
      if (_syncing) return;
      _model.chooseRepeatType(type);
      _refresh();
    });
    addChip(_kinds, *button);
    // The sheet owns the chips through these unique_ptrs. Each keeps its kind's type, which
    // _refresh matches against the model.
    _kindChips.emplace_back(kind.type, std::move(button));
  }
  _repeatBody.pack_start(_kinds, Gtk::PACK_SHRINK);

  _weekdays.pack_start(label(_text("Select days of the week", "选择每周几重复"), TextStyleRole::bodyMedium),
                       Gtk::PACK_SHRINK);
  for (int day = 1; day <= 7; ++day) {
    auto button = std::make_unique<Gtk::ToggleButton>(weekdayLabel(*_strings, day));
    chip(*button);
    button->set_name("weekday-" + std::to_string(day));
    button->signal_toggled().connect([this, day] {
      if (_syncing) return;
      // Weekday and month-day chips feed the same day set. chooseRepeatType empties that set, so
      // it holds only the current kind's days.
      _model.toggleRepeatDay(day);
      _refresh();
    });
    addChip(_weekdayChips, *button);
    _weekdayButtons.push_back(std::move(button));
  }
  _weekdays.pack_start(_weekdayChips, Gtk::PACK_SHRINK);
  _repeatBody.pack_start(_weekdays, Gtk::PACK_SHRINK);

  _monthDays.pack_start(label(_text("Select repeat days", "选择重复日期"), TextStyleRole::bodyMedium),
                        Gtk::PACK_SHRINK);
  _monthDayGrid.set_row_spacing(4);
  _monthDayGrid.set_column_spacing(4);
  _monthDayGrid.set_column_homogeneous(true);
  for (int day = 1; day <= 31; ++day) {
    auto button = std::make_unique<Gtk::ToggleButton>(std::to_string(day));
    chip(*button);
    button->get_style_context()->add_class("circular");
    button->set_name("month-day-" + std::to_string(day));
    button->signal_toggled().connect([this, day] {
      if (_syncing) return;
      _model.toggleRepeatDay(day);
      _refresh();
    });
    // Seven columns: day 1 sits at column 0, row 0, and day 31 at column 30 % 7 = 2, row 30 / 7 =
    // 4.
    _monthDayGrid.attach(*button, (day - 1) % 7, (day - 1) / 7);
    _monthDayButtons.push_back(std::move(button));
  }
  _monthDays.pack_start(_monthDayGrid, Gtk::PACK_SHRINK);
  _repeatBody.pack_start(_monthDays, Gtk::PACK_SHRINK);
  return _repeatBody;
}

Gtk::Widget& ScheduleSheet::_buildTimeRow() {
  auto* allDayRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  allDayRow->pack_start(icon("alarm-symbolic"), Gtk::PACK_SHRINK);
  auto& allDayLabel = label(_text("All day", "全天"));
  allDayLabel.set_hexpand(true);
  allDayRow->pack_start(allDayLabel, Gtk::PACK_EXPAND_WIDGET);
  _allDay.set_name("schedule-all-day");
  _allDay.set_valign(Gtk::ALIGN_CENTER);
  _allDay.get_accessible()->set_name(_text("All day", "全天"));
  // Any change of the switch's active state updates the model. The time row then hides for a whole
  // day.
  _allDay.property_active().signal_changed().connect([this] {
    if (_syncing) return;
    _model.setAllDay(_allDay.get_active());
    _refresh();
  });
  allDayRow->pack_start(_allDay, Gtk::PACK_SHRINK);
  _timeSection.pack_start(*allDayRow, Gtk::PACK_SHRINK);

  auto* timeContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto& timeLabel = label(_text("Time", "时刻"));
  timeLabel.set_hexpand(true);
  timeContent->pack_start(timeLabel, Gtk::PACK_EXPAND_WIDGET);
  _timeValue.set_name("schedule-time-value");
  timeContent->pack_start(_timeValue, Gtk::PACK_SHRINK);
  timeContent->pack_start(icon("go-next-symbolic"), Gtk::PACK_SHRINK);
  _timeRow.add(*timeContent);
  _timeRow.set_relief(Gtk::RELIEF_NONE);
  _timeRow.set_name("schedule-time");
  _timeRow.signal_clicked().connect([this] { runGuarded("schedule time", [this] { _pickTime(); }); });
  _timeSection.pack_start(_timeRow, Gtk::PACK_SHRINK);
  return _timeSection;
}

Gtk::Widget& ScheduleSheet::_buildEndSection() {
  _endSection.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  _endSection.pack_start(label(_text("Ends", "结束条件"), TextStyleRole::titleSmall), Gtk::PACK_SHRINK);
  // Same filter as the mode buttons: only the radio that turns on sets the end mode, and nothing
  // does while syncing.
  auto connect = [this](Gtk::RadioButton& radio, ScheduleEndMode mode) {
    radio.signal_toggled().connect([this, &radio, mode] {
      if (_syncing || !radio.get_active()) return;
      _model.setEndMode(mode);
      _refresh();
    });
  };
  _endNever.set_label(_text("Never", "永不"));
  _endNever.set_name("ends-never");
  // The three end radios share one group.
  _endCount.join_group(_endNever);
  _endDate.join_group(_endNever);
  connect(_endNever, ScheduleEndMode::never);
  _endSection.pack_start(_endNever, Gtk::PACK_SHRINK);

  auto* countRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  _endCount.set_label(_text("After N times", "重复次数"));
  _endCount.set_name("ends-count");
  connect(_endCount, ScheduleEndMode::count);
  countRow->pack_start(_endCount, Gtk::PACK_SHRINK);
  _countEntry.set_name("repeat-count");
  _countEntry.set_width_chars(4);
  _countEntry.set_max_width_chars(6);
  _countEntry.set_alignment(0.5);
  _countEntry.get_accessible()->set_name(_text("After N times", "重复次数"));
  // A count below 1 leaves the field empty instead of showing that count.
  if (_model.endCount() >= 1) _countEntry.set_text(std::to_string(_model.endCount()));
  _countEntry.signal_changed().connect([this] {
    if (_syncing) return;
    // A text that is no number (the empty one too) keeps the last count.
    if (auto count = parseRepeatCount(_countEntry.get_text().raw())) _model.setEndCount(*count);
    _refresh();
  });
  // Focusing or clicking the count field selects the count end. When count is already selected, it
  // returns without a refresh.
  auto selectCount = [this] {
    if (_model.endMode() == ScheduleEndMode::count) return;
    _model.setEndMode(ScheduleEndMode::count);
    _refresh();
  };
  _countEntry.signal_focus_in_event().connect([selectCount](GdkEventFocus*) {
    selectCount();
    return false;
  });
  // Connected before the default handler (after = false), and it returns false, so the click still
  // reaches the entry.
  _countEntry.signal_button_press_event().connect(
      [selectCount](GdkEventButton*) {
        selectCount();
        return false;
      },
      false);
  countRow->pack_start(_countEntry, Gtk::PACK_SHRINK);
  countRow->pack_start(label(_text("times", "次")), Gtk::PACK_SHRINK);
  _endSection.pack_start(*countRow, Gtk::PACK_SHRINK);

  auto* dateRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  _endDate.set_label(_text("On date", "直到日期"));
  _endDate.set_name("ends-on-date");
  connect(_endDate, ScheduleEndMode::untilDate);
  dateRow->pack_start(_endDate, Gtk::PACK_SHRINK);
  _endDateButton.set_name("end-date");
  _endDateButton.get_style_context()->add_class(theme_class::textButton);
  // The date button also selects the date end. The sheet is refreshed before the picker opens.
  _endDateButton.signal_clicked().connect([this] {
    runGuarded("schedule end date", [this] {
      _model.setEndMode(ScheduleEndMode::untilDate);
      _refresh();
      _pickEndDate();
    });
  });
  dateRow->pack_start(_endDateButton, Gtk::PACK_SHRINK);
  _endSection.pack_start(*dateRow, Gtk::PACK_SHRINK);
  return _endSection;
}

void ScheduleSheet::_refresh() {
  // The flag is saved and then restored, so a _refresh that runs while syncing leaves the flag set
  // for its caller.
  const bool wasSyncing = std::exchange(_syncing, true);
  const bool repeating = _model.mode() == ScheduleMode::repeat;
  (repeating ? _repeatMode : _oneOffMode).set_active(true);
  _bodies.set_visible_child(repeating ? "repeat" : "oneOff");
  for (auto& [type, button] : _kindChips) button->set_active(type == _model.repeatType());
  _weekdays.set_visible(_model.repeatType() == "weekly");
  _monthDays.set_visible(_model.repeatType() == "monthly");
  for (size_t i = 0; i < _weekdayButtons.size(); ++i)
    _weekdayButtons[i]->set_active(_model.repeatType() == "weekly" && _model.repeatDays().count(int64_t(i) + 1));
  for (size_t i = 0; i < _monthDayButtons.size(); ++i)
    _monthDayButtons[i]->set_active(_model.repeatType() == "monthly" && _model.repeatDays().count(int64_t(i) + 1));
  _allDay.set_active(_model.isAllDay());
  _timeRow.set_visible(!_model.isAllDay());
  // Rewritten on each refresh, with the 12-hour setting read at that moment.
  _timeValue.set_text(formatTimeOfDay(_strings->localeName(), _model.timeOfDay(), _use12Hour()));
  _endSection.set_visible(repeating);
  switch (_model.endMode()) {
    case ScheduleEndMode::never: _endNever.set_active(true); break;
    case ScheduleEndMode::count: _endCount.set_active(true); break;
    case ScheduleEndMode::untilDate: _endDate.set_active(true); break;
  }
  _endDateButton.set_label(formatCalendarDate(_model.endDate()));
  // Uses the same rules as _confirm, so OK is greyed out exactly when confirming would do nothing.
  _ok.set_sensitive(_model.canConfirm());
  _syncing = wasSyncing;
}

void ScheduleSheet::_pickTime() {
  // Takes the raw sheet pointer together with a weak copy of the alive flag. A pick with no value,
  // or a sheet already destroyed, ends the coroutine without touching the model.
  auto run = [](ScheduleSheet* self, std::weak_ptr<bool> alive, Task<std::optional<TimeOfDay>> picking) -> Task<void> {
    auto picked = co_await std::move(picking);
    if (!picked || alive.expired()) co_return;
    self->_model.setTimeOfDay(*picked);
    self->_refresh();
  };
  // The picker is anchored on the time row and starts at the model's time, with the sheet's
  // strings, clock style and locale.
  auto picking = pickTime(_timeRow, {_model.timeOfDay(), _strings->confirmCap(), _strings->cancel(), _use12Hour(),
                                     _strings->localeName()});
  detach(run(this, _alive, std::move(picking)), "schedule time picker");
}

void ScheduleSheet::_pickEndDate() {
  auto run = [](ScheduleSheet* self, std::weak_ptr<bool> alive, Task<std::optional<DateTime>> picking) -> Task<void> {
    auto picked = co_await std::move(picking);
    if (!picked || alive.expired()) co_return;
    self->_model.setEndDate(*picked);
    self->_refresh();
  };
  // The picker gets the range's two ends around the current end date. setEndDate clamps the picked
  // day into the same range again.
  const DayRange range = _model.endDateRange();
  auto picking = pickDate(_endDateButton, {range.first, _model.endDate(), range.last, _strings->confirmCap(),
                                           _strings->cancel(), _strings->localeName()});
  detach(run(this, _alive, std::move(picking)), "schedule end date picker");
}

void ScheduleSheet::_confirm() {
  // Does nothing while the rules fail, so the sheet stays open.
  if (!_model.canConfirm()) return;
  _result.finish(_model.buildResult(_now()));
}

}  // namespace kelvara
