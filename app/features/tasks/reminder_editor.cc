/*
 * Renders a ReminderForm as a bell and label followed by a days drop-down, a second drop-down and
 * a custom summary, and turns the person's picks into the Actions callbacks. show() stores the
 * form and refills the widgets with _filling set, so the changed signals raised by filling are
 * ignored. Only picks made afterwards reach _onDaysChanged and _onSecondChanged. The form's kind
 * decides which controls show, and the callbacks receive the numbers behind the chosen items.
 */
#include "app/features/tasks/reminder_editor.h"

#include <string>

#include "app/base/log.h"
#include "app/core/theme_css.h"
#include "app/core/ui/pointer_controls.h"
#include "app/features/tasks/text_tint.h"

namespace kelvara {
namespace {

void fill(Gtk::ComboBoxText& combo, const std::vector<ReminderItem>& items, int64_t selected) {
  combo.remove_all();
  // Each item's value becomes its string id, which activeValue() parses back; a selected value
  // with no matching item leaves nothing active after remove_all().
  for (const auto& item : items) combo.append(std::to_string(item.value), item.label);
  combo.set_active_id(std::to_string(selected));
}

std::optional<int64_t> activeValue(Gtk::ComboBoxText& combo) {
  const Glib::ustring id = combo.get_active_id();
  // No active item gives nullopt. The placeholder's non-numeric id is never parsed, because
  // _onSecondChanged returns first when the form has no second items.
  if (id.empty()) return std::nullopt;
  return std::stoll(id.raw());
}

}  // namespace

ReminderEditor::ReminderEditor(std::string label, Actions actions) : _actions(std::move(actions)) {
  set_name("reminder-editor");
  set_selection_mode(Gtk::SELECTION_NONE);
  // One or two children per line: the label and the controls share a line when there is room,
  // otherwise the controls wrap below the label.
  set_min_children_per_line(1);
  set_max_children_per_line(2);
  set_homogeneous(false);
  set_row_spacing(6);
  set_hexpand(true);

  _bell.set_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_BUTTON);
  _label.set_text(label);
  _label.set_xalign(0);
  _label.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyLarge));
  _labelBox.pack_start(_bell, Gtk::PACK_SHRINK);
  _labelBox.pack_start(_label, Gtk::PACK_SHRINK);
  _labelBox.set_hexpand(true);
  add(_labelBox);

  _days.set_name("reminder-days");
  _second.set_name("reminder-second");
  // The sheet around scrolls under the wheel until a drop-down is focused.
  passWheelUntilFocused(_days);
  passWheelUntilFocused(_second);
  _days.signal_changed().connect([this] { runGuarded("reminder days", [this] { _onDaysChanged(); }); });
  _second.signal_changed().connect([this] { runGuarded("reminder time", [this] { _onSecondChanged(); }); });

  _summary.set_name("reminder-custom");
  _summary.set_relief(Gtk::RELIEF_NONE);
  _summary.add(_summaryText);
  tintText(_summaryText, "kv_primary");
  _summary.signal_clicked().connect([this] {
    if (_actions.onCustom) _actions.onCustom();
  });
  _clear.set_name("reminder-clear");
  _clear.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  _clear.set_relief(Gtk::RELIEF_NONE);
  _clear.get_style_context()->add_class(theme_class::iconButton);
  _clear.signal_clicked().connect([this] {
    if (_actions.onClear) _actions.onClear();
  });
  _custom.pack_start(_summary, Gtk::PACK_SHRINK);
  _custom.pack_start(_clear, Gtk::PACK_SHRINK);

  _controls.set_halign(Gtk::ALIGN_END);
  _controls.set_hexpand(true);
  _controls.pack_start(_days, Gtk::PACK_SHRINK);
  _controls.pack_start(_second, Gtk::PACK_SHRINK);
  _controls.pack_start(_custom, Gtk::PACK_SHRINK);
  add(_controls);
  // The flow box wraps each added child in its own child widget; making those unfocusable keeps
  // keyboard focus off the wrappers.
  for (auto* child : get_children()) child->set_can_focus(false);
  // show() picks which of these show; a show_all() around must not bring the others back.
  _custom.show_all();
  for (Gtk::Widget* form : {static_cast<Gtk::Widget*>(&_days), static_cast<Gtk::Widget*>(&_second),
                            static_cast<Gtk::Widget*>(&_custom)}) {
    form->set_no_show_all(true);
  }
}

void ReminderEditor::show(const ReminderForm& form) {
  _form = form;
  _filling = true;
  const bool custom = form.kind == ReminderFormKind::custom;
  _days.set_visible(!custom);
  _custom.set_visible(custom);
  // The second choice shows only for dateOnly and timed forms.
  _second.set_visible(!custom && form.kind != ReminderFormKind::noDeadline);
  _summaryText.set_text(form.customText);
  _clear.set_tooltip_text(form.customText);
  // In a custom form the days list is not refilled; it stays hidden.
  if (!custom) fill(_days, form.dayItems, form.selectedDay);
  _second.remove_all();
  if (form.secondItems.empty()) {
    // With no second items the list holds one disabled placeholder row, so the drop-down still
    // shows the form's hint.
    _second.append("placeholder", form.secondPlaceholder);
    _second.set_active(0);
    _second.set_sensitive(false);
  } else {
    fill(_second, form.secondItems, form.selectedSecond.value_or(0));
    _second.set_sensitive(true);
  }
  _filling = false;
}

void ReminderEditor::_onDaysChanged() {
  if (_filling) return;
  const std::optional<int64_t> value = activeValue(_days);
  if (!value) return;
  if (*value == kCustomReminderDays) {
    // "Custom…" never stays selected: the old choice comes back quietly, then the pick opens.
    _filling = true;
    // Restoring under _filling keeps this change from running the handler again.
    _days.set_active_id(std::to_string(_form.selectedDay));
    _filling = false;
    if (_actions.onCustom) _actions.onCustom();
    return;
  }
  // In a noDeadline form item 0 is the reminder already set, labelled by its date and time, so
  // choosing it changes nothing.
  if (_form.kind == ReminderFormKind::noDeadline && *value == 0) return;  // the set instant itself
  if (_actions.onDays) _actions.onDays(*value);
}

void ReminderEditor::_onSecondChanged() {
  if (_filling || _form.secondItems.empty()) return;
  if (auto value = activeValue(_second); value && _actions.onSecond) _actions.onSecond(*value);
}

}  // namespace kelvara
