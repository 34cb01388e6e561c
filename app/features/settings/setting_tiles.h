#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/switch.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/features/settings/settings_choices.h"

namespace kelvara {

class AppLocalizations;
class AudioService;
class ScreenContext;

// The rows of the Preferences page. Each is built once and then shown the newest record
// through refresh(); values are put in with the row's handlers blocked, so showing a record
// never stores anything. What the user picks goes to `ApplyChange` as a change of the record.
using ApplyChange = std::function<void(SettingsChange)>;

// What the rows need from the page around them.
struct SettingTileContext {
  ScreenContext& screen;
  AudioService& audio;
  ApplyChange apply;
};

// A small semi-bold title in the muted colour over a few rows.
class GroupHeader : public Gtk::Label {
 public:
  GroupHeader();
};

// A drop-down over (id, label) items that reports the id the user picks; an empty pick
// reports nothing.
class ChoiceDropdown : public Gtk::ComboBoxText {
 public:
  explicit ChoiceDropdown(std::function<void(const std::string& id)> onChosen);
  // Shows `items` with `activeId` selected (none when it is not among them), silently.
  void showChoices(const ChoiceItems& items, const std::string& activeId);

 private:
  std::function<void(const std::string&)> _onChosen;
  ChoiceItems _items;
  sigc::connection _changed;
};

// A list row: a title (and a second line when set) with a control at its right end.
class SettingRow : public Gtk::Box {
 public:
  SettingRow();
  // Puts `trailing` (owned by the caller) at the right end.
  void setTrailing(Gtk::Widget& trailing);
  void setTitle(const std::string& title) { _title.set_text(title); }
  void setSubtitle(const std::string& subtitle);
  // The box under the title, for a second line made of widgets.
  Gtk::Box& secondLine() { return _second; }

 private:
  Gtk::Box _texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label _title;
  Gtk::Label _subtitle;
  Gtk::Box _second{Gtk::ORIENTATION_HORIZONTAL, 4};
};

// A row with a switch at its end; a move of the switch reports its new value.
class SwitchRow : public SettingRow {
 public:
  explicit SwitchRow(std::function<void(bool)> onToggled);
  void showValue(bool on);
  Gtk::Switch& toggle() { return _switch; }

 private:
  Gtk::Switch _switch;
  sigc::connection _changed;
};

// A row with a drop-down at its end.
class DropdownRow : public SettingRow {
 public:
  explicit DropdownRow(std::function<void(const std::string& id)> onChosen);
  ChoiceDropdown& dropdown() { return _dropdown; }

 private:
  ChoiceDropdown _dropdown;
};

// Plays or stops a bell preview; shows the stop face exactly while the audio service last
// reported this button's owner key as playing.
class PreviewSoundButton : public Gtk::Button {
 public:
  PreviewSoundButton(AudioService& audio, std::string ownerKey, bool compact);
  void showSound(const std::string& soundId, const AppLocalizations& strings);
  bool showsStop() const { return _playing; }

 private:
  void _render();

  AudioService& _audio;
  std::string _ownerKey;
  bool _compact;
  std::string _soundId;
  std::string _stopText = "Stop";
  std::string _previewText = "Preview";
  bool _playing = false;
  Gtk::Image _icon;
  Subscription _playingOwner;
};

// A duration slider: the title, the slider on the second line and the value at the end.
// GTK sliders move continuously; each position is snapped to the row's step and every new
// step is stored at once, so a drag stores each step it passes.
class SliderTile : public SettingRow {
 public:
  SliderTile(SliderSetting setting, ApplyChange apply);
  void refresh(const AppSettings& settings, const AppLocalizations& strings);
  Gtk::Scale& slider() { return _slider; }
  Gtk::Label& valueLabel() { return _value; }

 private:
  void _moved();

  SliderSetting _setting;
  SliderRange _range;
  ApplyChange _apply;
  Glib::RefPtr<Gtk::Adjustment> _adjustment;
  Gtk::Scale _slider;
  Gtk::Label _value;
  int64_t _lastValue = 0;
  sigc::connection _changed;
};

// A bell picker: the title, a preview of the current bell and a drop-down of the bells.
class SoundPickerTile : public SettingRow {
 public:
  enum class Bell { work, rest };
  SoundPickerTile(Bell bell, const SettingTileContext& context);
  void refresh(const AppSettings& settings, const AppLocalizations& strings);
  ChoiceDropdown& dropdown() { return _dropdown; }
  PreviewSoundButton& preview() { return _preview; }

 private:
  Bell _bell;
  Gtk::Box _controls{Gtk::ORIENTATION_HORIZONTAL, 4};
  PreviewSoundButton _preview;
  ChoiceDropdown _dropdown;
};

// The reminder bell switch with a compact preview of the work bell. A click on the row
// outside the switch and the preview flips the setting.
class BellSoundTile : public Gtk::EventBox {
 public:
  explicit BellSoundTile(const SettingTileContext& context);
  void refresh(const AppSettings& settings, const AppLocalizations& strings);
  Gtk::Switch& toggle() { return _switch; }
  PreviewSoundButton& preview() { return _preview; }
  // What a click on the row itself does.
  void activateRow();

 private:
  ApplyChange _apply;
  SettingRow _row;
  Gtk::Label _defaultTimbre;
  PreviewSoundButton _preview;
  Gtk::Switch _switch;
  sigc::connection _changed;
  bool _pressOnRow = false;  // the last press fell on the row beside its controls
};

// The days-before drop-down; "Custom…" asks for a number of days in a dialog.
class DaysDropdown : public ChoiceDropdown {
 public:
  DaysDropdown(ScreenContext& screen, std::function<void(int64_t)> onChosen);
  ~DaysDropdown() override;
  void refresh(int64_t days, std::shared_ptr<const AppLocalizations> strings);

 private:
  void _chosen(const std::string& id);

  ScreenContext& _screen;
  std::function<void(int64_t)> _onChosen;
  std::shared_ptr<const AppLocalizations> _strings;
  int64_t _days = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The default reminder of all-day deadlines (days and hour) or of timed ones (days and
// minutes): a label over two drop-downs of equal width; the right one is off while the
// days say "No reminder".
class ReminderTile : public Gtk::Box {
 public:
  enum class Kind { allDay, timed };
  ReminderTile(Kind kind, const SettingTileContext& context);
  void refresh(const AppSettings& settings, const std::shared_ptr<const AppLocalizations>& strings);
  DaysDropdown& days() { return _days; }
  ChoiceDropdown& detail() { return _detail; }

 private:
  Kind _kind;
  Gtk::Label _label;
  Gtk::Box _dropdowns{Gtk::ORIENTATION_HORIZONTAL, 12};
  DaysDropdown _days;
  ChoiceDropdown _detail;
};

// The custom-days dialog: the chosen number of days from 1 to 60, or none when cancelled.
// OK with anything else keeps the dialog open.
Task<std::optional<int64_t>> askCustomDays(ScreenContext* screen, std::shared_ptr<const AppLocalizations> strings,
                                           int64_t initial);

}  // namespace kelvara
