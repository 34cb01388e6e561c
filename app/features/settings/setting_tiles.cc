/*
 * Builds the Preferences page's rows from GTK widgets and routes the user's edits back as settings
 * changes. Each row is built once; its signal handlers, run through runGuarded, turn a switch,
 * slider or drop-down move into a SettingsChange passed to ApplyChange. The page then calls
 * refresh or a show method with each newer record, and these write values into the widgets with
 * the row's connection blocked, so showing a record never feeds a change back. The days
 * drop-down's custom entry goes through the askCustomDays coroutine, detached and answered later.
 */
#include "app/features/settings/setting_tiles.h"

#include <gtkmm/entry.h>

#include <utility>

#include "app/base/log.h"
#include "app/core/app_theme.h"
#include "app/core/audio/audio_service.h"
#include "app/core/theme_css.h"
#include "app/core/ui/dialog_host.h"
#include "app/core/ui/modal_result.h"
#include "app/core/ui/pointer_controls.h"
#include "app/core/ui/screen_context.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

namespace {

void addClass(Gtk::Widget& widget, const char* name) { widget.get_style_context()->add_class(name); }

void setTextStyle(Gtk::Label& label, TextStyleRole role) { addClass(label, textStyleClass(role)); }

// Row titles and the group header start at the same indent.
constexpr int kRowIndent = 16;

}  // namespace

// ---- GroupHeader ----

GroupHeader::GroupHeader() {
  set_xalign(0);
  set_line_wrap(true);
  set_margin_start(kRowIndent);
  set_margin_end(kRowIndent);
  set_margin_top(12);
  setTextStyle(*this, TextStyleRole::labelMedium);
  addClass(*this, "kv-settings-group-header");
}

// ---- ChoiceDropdown ----

ChoiceDropdown::ChoiceDropdown(std::function<void(const std::string&)> onChosen) : _onChosen(std::move(onChosen)) {
  set_valign(Gtk::ALIGN_CENTER);
  passWheelUntilFocused(*this);
  // The connection is kept so showChoices can silence it; GTK emits changed for selections made in
  // code as well as for user picks.
  _changed = signal_changed().connect([this] {
    runGuarded("Settings drop-down", [&] {
      const std::string id = get_active_id();
      // An empty id comes from a cleared selection, as after set_active(-1), and is dropped.
      if (!id.empty() && _onChosen) _onChosen(id);
    });
  });
}

void ChoiceDropdown::showChoices(const ChoiceItems& items, const std::string& activeId) {
  _changed.block();
  // Equal items keep the existing entries; only a different list is cleared, rebuilt and
  // remembered for the next comparison.
  if (items != _items) {
    remove_all();
    for (const auto& item : items) append(item.id, item.label);
    _items = items;
  }
  // set_active_id fails when the id is not in the list; set_active(-1) then clears the selection
  // so an earlier pick does not stay shown.
  if (!set_active_id(activeId)) set_active(-1);
  _changed.unblock();
}

// ---- SettingRow ----

SettingRow::SettingRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  addClass(*this, theme_class::listTile);
  set_margin_start(kRowIndent);
  set_margin_end(kRowIndent);
  set_margin_top(8);
  set_margin_bottom(8);
  _title.set_xalign(0);
  _title.set_line_wrap(true);
  setTextStyle(_title, TextStyleRole::bodyLarge);
  _subtitle.set_xalign(0);
  _subtitle.set_line_wrap(true);
  setTextStyle(_subtitle, TextStyleRole::bodySmall);
  addClass(_subtitle, theme_class::hint);
  // Left out of show_all, so a parent showing everything does not reveal an empty subtitle;
  // setSubtitle alone decides its visibility.
  _subtitle.set_no_show_all(true);
  _texts.set_valign(Gtk::ALIGN_CENTER);
  _texts.pack_start(_title, Gtk::PACK_SHRINK);
  _texts.pack_start(_subtitle, Gtk::PACK_SHRINK);
  _texts.pack_start(_second, Gtk::PACK_SHRINK);
  pack_start(_texts, Gtk::PACK_EXPAND_WIDGET);
}

void SettingRow::setTrailing(Gtk::Widget& trailing) {
  trailing.set_valign(Gtk::ALIGN_CENTER);
  pack_end(trailing, Gtk::PACK_SHRINK);
}

void SettingRow::setSubtitle(const std::string& subtitle) {
  _subtitle.set_text(subtitle);
  _subtitle.set_visible(!subtitle.empty());
}

// ---- SwitchRow ----

SwitchRow::SwitchRow(std::function<void(bool)> onToggled) {
  setTrailing(_switch);
  // The active property also changes when showValue sets it, which is why showValue blocks this
  // connection.
  _changed = _switch.property_active().signal_changed().connect([this, onToggled = std::move(onToggled)] {
    runGuarded("Settings switch", [&] { onToggled(_switch.get_active()); });
  });
}

void SwitchRow::showValue(bool on) {
  _changed.block();
  _switch.set_active(on);
  _changed.unblock();
}

// ---- DropdownRow ----

DropdownRow::DropdownRow(std::function<void(const std::string&)> onChosen) : _dropdown(std::move(onChosen)) {
  setTrailing(_dropdown);
}

// ---- PreviewSoundButton ----

PreviewSoundButton::PreviewSoundButton(AudioService& audio, std::string ownerKey, bool compact)
    : _audio(audio), _ownerKey(std::move(ownerKey)), _compact(compact) {
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  addClass(*this, theme_class::iconButton);
  _icon.set_pixel_size(compact ? 20 : 24);
  set_image(_icon);
  set_always_show_image(true);
  if (compact) {
    set_size_request(32, 32);
    addClass(*this, "kv-compact");
  }
  // The stream reports which owner key, if any, is playing; previewShowsStop decides the face from
  // it and this button's key.
  _playingOwner = _audio.previewBellPlayingStream().listen([this](const std::optional<std::string>& owner) {
    _playing = previewShowsStop(owner, _ownerKey);
    _render();
  });
  signal_clicked().connect([this] {
    // The task from previewBell is detached under a label, so the click returns at once; the face
    // changes only when the stream reports back.
    runGuarded("Bell preview", [&] { detach(_audio.previewBell(_soundId, _ownerKey), "Bell preview"); });
  });
  _render();
}

void PreviewSoundButton::showSound(const std::string& soundId, const AppLocalizations& strings) {
  _soundId = soundId;
  _stopText = pickText(strings, "Stop", "停止");
  _previewText = pickText(strings, "Preview", "试听");
  _render();
}

void PreviewSoundButton::_render() {
  _icon.set_from_icon_name(_playing ? "media-playback-stop-symbolic" : "audio-volume-high-symbolic",
                           Gtk::ICON_SIZE_BUTTON);
  // The pixel size is set again with each icon change so the button keeps its 20 or 24 pixels.
  _icon.set_pixel_size(_compact ? 20 : 24);
  const std::string& text = _playing ? _stopText : _previewText;
  set_tooltip_text(text);
  get_accessible()->set_name(text);
}

// ---- SliderTile ----

SliderTile::SliderTile(SliderSetting setting, ApplyChange apply)
    : _setting(setting),
      _range(sliderRange(setting)),
      _apply(std::move(apply)),
      _adjustment(Gtk::Adjustment::create(double(_range.minimum), double(_range.minimum), double(_range.maximum),
                                          double(_range.step), double(_range.step), 0)),
      _slider(_adjustment, Gtk::ORIENTATION_HORIZONTAL) {
  // The adjustment starts at the minimum with the step as both increments and a page size of 0; a
  // non-zero page would keep the value below the maximum by that much.
  _slider.set_draw_value(false);
  _slider.set_hexpand(true);
  passWheelUntilFocused(_slider);
  secondLine().pack_start(_slider, Gtk::PACK_EXPAND_WIDGET);
  // A fixed minimum width keeps the slider's length steady while shorter value texts change.
  _value.set_size_request(60, -1);
  _value.set_xalign(1);
  setTextStyle(_value, TextStyleRole::bodyMedium);
  setTrailing(_value);
  _changed = _adjustment->signal_value_changed().connect([this] { runGuarded("Settings slider", [&] { _moved(); }); });
}

void SliderTile::refresh(const AppSettings& settings, const AppLocalizations& strings) {
  const int64_t stored = sliderStoredValue(settings, _setting);
  setTitle(sliderTitle(strings, _setting));
  _slider.get_accessible()->set_name(sliderTitle(strings, _setting));
  // The label tells the stored number even when it lies outside the slider's range.
  _value.set_text(sliderValueText(strings, _setting, stored));
  // Kept even when the knob cannot show it: GTK clamps set_value to the range, so a stored 90 with
  // a maximum of 60 puts the knob at 60 while the label says 90, and moving to 60 still differs
  // and is applied.
  _lastValue = stored;
  _changed.block();
  _adjustment->set_value(double(stored));
  _changed.unblock();
}

void SliderTile::_moved() {
  const int64_t value = snapSliderPosition(_adjustment->get_value(), _range);
  if (_adjustment->get_value() != double(value)) {
    // The knob rests on the steps, as a slider with divisions does.
    _changed.block();
    // Blocked so moving the knob onto the step does not re-enter this handler.
    _adjustment->set_value(double(value));
    _changed.unblock();
  }
  // Moves within one step give the same value and store nothing, so a drag stores once per step
  // reached.
  if (value == _lastValue) return;
  _lastValue = value;
  _apply(sliderChange(_setting, value));
}

// ---- SoundPickerTile ----

SoundPickerTile::SoundPickerTile(Bell bell, const SettingTileContext& context)
    : _bell(bell),
      _preview(context.audio, bell == Bell::work ? kWorkBellOwner : kBreakBellOwner, false),
      _dropdown([bell, apply = context.apply](const std::string& id) {
        // The handler captures the bell and a copy of apply, not this, and writes only that bell's
        // sound field.
        apply(bell == Bell::work ? changeOf({.workBellSound = id}) : changeOf({.breakBellSound = id}));
      }) {
  _controls.pack_start(_preview, Gtk::PACK_SHRINK);
  _controls.pack_start(_dropdown, Gtk::PACK_SHRINK);
  setTrailing(_controls);
}

void SoundPickerTile::refresh(const AppSettings& settings, const AppLocalizations& strings) {
  const std::string& sound = _bell == Bell::work ? settings.workBellSound : settings.breakBellSound;
  const std::string title = _bell == Bell::work ? strings.workBellPicker() : strings.breakBellPicker();
  setTitle(title);
  _dropdown.get_accessible()->set_name(title);
  _preview.showSound(sound, strings);
  _dropdown.showChoices(bellSoundChoices(strings, sound), sound);
}

// ---- BellSoundTile ----

BellSoundTile::BellSoundTile(const SettingTileContext& context)
    : _apply(context.apply), _preview(context.audio, kReminderBellOwner, true) {
  // The row sits in an event box so clicks between the controls reach this tile; the mask below
  // asks for presses and releases.
  add(_row);
  _row.setTrailing(_switch);
  _defaultTimbre.set_xalign(0);
  _defaultTimbre.set_line_wrap(true);
  setTextStyle(_defaultTimbre, TextStyleRole::bodySmall);
  addClass(_defaultTimbre, theme_class::hint);
  _row.secondLine().pack_start(_defaultTimbre, Gtk::PACK_SHRINK);
  _row.secondLine().pack_start(_preview, Gtk::PACK_SHRINK);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  // Presses on the switch and the preview stay with them; a click on the rest of the row flips.
  signal_button_press_event().connect([this](GdkEventButton* event) {
    // Only a primary-button press away from the switch and the preview counts; returning false
    // lets the press go on to the control under it.
    _pressOnRow = event->button == 1 && !pressFellOnControl(*event, *this);
    return false;
  });
  signal_button_release_event().connect([this](GdkEventButton* event) {
    // A flip needs both the press and the release on the row: pressing on the switch and releasing
    // beside it does nothing. exchange clears the flag on each primary release that gets this far.
    if (event->button != 1 || !std::exchange(_pressOnRow, false) || pressFellOnControl(*event, *this)) return false;
    runGuarded("Reminder bell row", [&] { activateRow(); });
    return true;
  });
  _changed = _switch.property_active().signal_changed().connect([this] {
    runGuarded("Reminder bell switch", [&] { _apply(changeOf({.bellSoundEnabled = _switch.get_active()})); });
  });
}

void BellSoundTile::refresh(const AppSettings& settings, const AppLocalizations& strings) {
  const std::string title = pickText(strings, "Reminder bell", "提醒铃声");
  _row.setTitle(title);
  _switch.get_accessible()->set_name(title);
  _defaultTimbre.set_text(pickText(strings, "Default timbre: mechanical bell", "默认音色:机械铃声"));
  // This compact preview plays the work bell's sound; the tile has no sound choice of its own.
  _preview.showSound(settings.workBellSound, strings);
  _changed.block();
  // Blocked so a refresh does not echo the stored value back through _apply.
  _switch.set_active(settings.bellSoundEnabled);
  _changed.unblock();
}

void BellSoundTile::activateRow() { _apply(flipBellSound()); }

// ---- DaysDropdown ----

DaysDropdown::DaysDropdown(ScreenContext& screen, std::function<void(int64_t)> onChosen)
    : ChoiceDropdown([this](const std::string& id) { _chosen(id); }), _screen(screen), _onChosen(std::move(onChosen)) {}

// The shared flag outlives this drop-down; a dialog still open when it goes finds false and drops
// its answer.
DaysDropdown::~DaysDropdown() { *_alive = false; }

void DaysDropdown::refresh(int64_t days, std::shared_ptr<const AppLocalizations> strings) {
  _days = days;
  // Kept as a shared pointer because the dialog coroutine receives its own copy and may outlive
  // this call.
  _strings = std::move(strings);
  showChoices(daysBeforeChoices(*_strings, days), std::to_string(days));
}

void DaysDropdown::_chosen(const std::string& id) {
  const int64_t value = std::stoll(id);
  // kCustomDaysItem marks the custom entry among the numeric ids; any other id is a number of days
  // and is reported as it is.
  if (value != kCustomDaysItem) {
    _onChosen(value);
    return;
  }
  // "Custom…" is never a value: the drop-down goes on showing the stored one, which the
  // dialog's answer may then replace.
  showChoices(daysBeforeChoices(*_strings, _days), std::to_string(_days));
  // The lambda captures nothing and takes all it needs as parameters, so the suspended coroutine
  // holds its own copies; only the screen pointer and the alive flag point outside it.
  auto ask = [](ScreenContext* screen, std::shared_ptr<const AppLocalizations> strings, int64_t initial,
                std::shared_ptr<bool> alive, std::function<void(int64_t)> onChosen) -> Task<void> {
    const std::optional<int64_t> days = co_await askCustomDays(screen, std::move(strings), initial);
    if (days && *alive) onChosen(*days);
  };
  detach(ask(&_screen, _strings, customDaysInitial(_days), _alive, _onChosen), "Custom days dialog");
}

// ---- ReminderTile ----

ReminderTile::ReminderTile(Kind kind, const SettingTileContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _kind(kind),
      _days(context.screen,
            [kind, apply = context.apply](int64_t days) {
              apply(kind == Kind::allDay ? changeOf({.dateOnlyReminderDaysBefore = days})
                                         : changeOf({.timeReminderDaysBefore = days}));
            }),
      _detail([kind, apply = context.apply](const std::string& id) {
        // The detail ids are whole numbers: the hour for all-day deadlines, the minutes before for
        // timed ones.
        const int64_t value = std::stoll(id);
        apply(kind == Kind::allDay ? changeOf({.dateOnlyReminderHour = value})
                                   : changeOf({.timeReminderMinutesBefore = value}));
      }) {
  addClass(*this, theme_class::listTile);
  set_margin_start(kRowIndent);
  set_margin_end(kRowIndent);
  set_margin_top(8);
  set_margin_bottom(8);
  _label.set_xalign(0);
  _label.set_line_wrap(true);
  setTextStyle(_label, TextStyleRole::bodyLarge);
  _dropdowns.set_homogeneous(true);
  _dropdowns.pack_start(_days, Gtk::PACK_EXPAND_WIDGET);
  _dropdowns.pack_start(_detail, Gtk::PACK_EXPAND_WIDGET);
  pack_start(_label, Gtk::PACK_SHRINK);
  pack_start(_dropdowns, Gtk::PACK_SHRINK);
}

void ReminderTile::refresh(const AppSettings& settings, const std::shared_ptr<const AppLocalizations>& strings) {
  const bool allDay = _kind == Kind::allDay;
  const int64_t days = allDay ? settings.dateOnlyReminderDaysBefore : settings.timeReminderDaysBefore;
  _label.set_text(allDay ? strings->dateOnlyReminderLabel() : strings->timeReminderLabel());
  _days.get_accessible()->set_name(_label.get_text());
  _days.refresh(days, strings);
  if (allDay) {
    _detail.showChoices(reminderHourChoices(*strings, settings.dateOnlyReminderHour, settings.use12HourFormat),
                        std::to_string(settings.dateOnlyReminderHour));
  } else {
    _detail.showChoices(reminderMinutesChoices(*strings, settings.timeReminderMinutesBefore),
                        std::to_string(settings.timeReminderMinutesBefore));
  }
  // With the days at kNoReminderDays the hour or minutes choice has no effect, so it is greyed out
  // but still shows its value.
  _detail.set_sensitive(days != kNoReminderDays);
}

// ---- Custom-days dialog ----

namespace {

struct CustomDaysCard {
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label title;
  Gtk::Entry field;
  Gtk::Box actions{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button cancel;
  Gtk::Button ok;
};

}  // namespace

Task<std::optional<int64_t>> askCustomDays(ScreenContext* screen, std::shared_ptr<const AppLocalizations> strings,
                                           int64_t initial) {
  // Owned by this frame, so the field goes when the dialog's work ends, whatever the end.
  auto card = std::make_unique<CustomDaysCard>();
  // The handlers reach the widgets through this pointer; the card lives in the coroutine frame
  // until after the await, so the pointer stays valid while they can fire.
  CustomDaysCard* raw = card.get();
  ModalResult<int64_t> result;
  card->box.set_name("custom-days-dialog");
  card->box.set_border_width(20);
  card->box.set_size_request(280, -1);
  card->title.set_text(pickText(*strings, "Custom days before", "自定义提前天数"));
  card->title.set_xalign(0);
  setTextStyle(card->title, TextStyleRole::titleLarge);
  card->field.set_name("custom-days-field");
  card->field.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  card->field.set_text(customDaysFieldText(initial));
  card->field.set_placeholder_text(pickText(*strings, "Days before (1–60)", "提前几天 (1–60)"));
  card->field.get_accessible()->set_name(card->title.get_text());
  card->cancel.set_label(pickText(*strings, "Cancel", "取消"));
  card->ok.set_label(pickText(*strings, "OK", "确定"));
  addClass(card->cancel, theme_class::textButton);
  addClass(card->ok, theme_class::textButton);
  card->actions.set_halign(Gtk::ALIGN_END);
  card->actions.pack_start(card->cancel, Gtk::PACK_SHRINK);
  card->actions.pack_start(card->ok, Gtk::PACK_SHRINK);
  card->box.pack_start(card->title, Gtk::PACK_SHRINK);
  card->box.pack_start(card->field, Gtk::PACK_SHRINK);
  card->box.pack_start(card->actions, Gtk::PACK_SHRINK);
  // Anything but a whole number from 1 to 60 leaves the dialog open, with no message.
  const auto accept = [raw, result] {
    if (auto days = parseCustomDays(std::string(raw->field.get_text()))) result.finish(*days);
  };
  card->ok.signal_clicked().connect(accept);
  card->field.signal_activate().connect(accept);
  // Cancel finishes with no value, which the await returns as an empty optional.
  card->cancel.signal_clicked().connect([result] { result.finish(); });
  card->box.show_all();

  // The card is presented first and given focus after, once it is inside the window.
  auto shown = screen->dialogs().present(card->box, result);
  card->field.grab_focus();
  // The frame suspends here; the card, and with it each widget and its handlers, is destroyed when
  // this coroutine ends.
  std::optional<int64_t> days = co_await std::move(shown);
  co_return days;
}

}  // namespace kelvara
