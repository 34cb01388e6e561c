#include "app/features/tasks/task_edit_sheet.h"

#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <chrono>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/core/painted_icon.h"
#include "app/core/tag_field/tag_autocomplete_field.h"
#include "app/core/theme_css.h"
#include "app/core/ui/date_picker.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/pointer_controls.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/sheet_host.h"
#include "app/core/ui/time_picker.h"
#include "app/data/models/app_settings.h"
#include "app/data/repositories/settings_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/features/tasks/reminder_editor.h"
#include "app/features/tasks/schedule_model.h"
#include "app/features/tasks/schedule_sheet.h"
#include "app/features/tasks/text_tint.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

// How long a save or delete failure stays in the message bar.
constexpr Micros kFailureMessageTime = std::chrono::seconds(4);
// Pixel height of one notes line; the notes scroll area is sized as 2 to 12 of these.
constexpr int kNotesLineHeight = 22;

// The destructor sets the flag to false, but this test checks expiry, which happens when the
// sheet's shared_ptr member is destroyed along with the sheet.
bool gone(const std::weak_ptr<bool>& alive) { return alive.expired(); }

AppSettings currentSettings(ScreenContext& context) {
  const AsyncValue<AppSettings>& state = context.container().read(settingsProvider);
  return state.hasValue() ? *state.value() : AppSettings{};  // the defaults while loading
}

DateTime localNow(ScreenContext& context) {
  return DateTime::localFromInstant(context.container().read(clockProvider)->now());
}

Gtk::Label& makeLabel(const std::string& text, TextStyleRole role) {
  // Managed: the container it is packed into deletes it.
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_xalign(0);
  label->get_style_context()->add_class(textStyleClass(role));
  return *label;
}

// One row of a scope choice: an icon (or a bold "1") and its text, maybe with a second line.
Gtk::Button& scopeRow(const std::string& name, const char* iconName, const std::string& text, const std::string& note,
                      bool inErrorColour) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class(theme_class::listTile);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  Gtk::Widget* icon = nullptr;
  if (iconName) {
    icon = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  } else {
    icon = &makeLabel("1", TextStyleRole::titleLarge);
  }
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto& title = makeLabel(text, TextStyleRole::bodyLarge);
  texts->pack_start(title, Gtk::PACK_SHRINK);
  if (!note.empty()) {
    auto& second = makeLabel(note, TextStyleRole::bodySmall);
    second.get_style_context()->add_class(theme_class::hint);
    second.set_line_wrap(true);
    texts->pack_start(second, Gtk::PACK_SHRINK);
  }
  box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  // The icon and the main line take the error tint; the second line keeps its hint style.
  if (inErrorColour) {
    tintText(*icon, "kv_error");
    tintText(title, "kv_error");
  }
  button->add(*box);
  return *button;
}

// A bottom sheet with a heading and two rows; yields the row picked, none when dismissed.
Task<std::optional<RepeatEditMode>> showScopeChoice(ScreenContext* context, ScopeChoiceTexts texts, bool forDelete) {
  // The click handlers capture copies of `result`, so they can still finish it after this
  // coroutine has suspended.
  ModalResult<RepeatEditMode> result;
  auto sheet = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  sheet->set_name(forDelete ? "delete-scope" : "edit-scope");
  sheet->set_margin_start(16);
  sheet->set_margin_end(16);
  sheet->set_margin_top(16);
  sheet->set_margin_bottom(24);
  auto& heading = makeLabel(texts.heading, TextStyleRole::titleMedium);
  heading.set_margin_bottom(8);
  sheet->pack_start(heading, Gtk::PACK_SHRINK);
  auto& one = scopeRow("scope-this-instance", nullptr, texts.thisInstance, "", false);
  auto& all = scopeRow("scope-series", forDelete ? "user-trash-symbolic" : "media-playlist-repeat-symbolic",
                       texts.series, texts.seriesNote, forDelete);
  one.signal_clicked().connect([result] { result.finish(RepeatEditMode::thisInstance); });
  all.signal_clicked().connect([result] { result.finish(RepeatEditMode::series); });
  sheet->pack_start(one, Gtk::PACK_SHRINK);
  sheet->pack_start(all, Gtk::PACK_SHRINK);
  sheet->show_all();
  SheetOptions options;
  options.name = forDelete ? "delete-scope-sheet" : "edit-scope-sheet";
  auto shown = context->sheets().present(*sheet, result, options);
  co_return co_await std::move(shown);  // the sheet lives in this frame until then
}

}  // namespace

Task<void> showTaskEditSheet(ScreenContext& contextRef, TaskEditSheetRequest request) {
  ScreenContext* context = &contextRef;
  TaskEditInputs inputs{request.existing, request.parentId, std::nullopt, std::nullopt};
  if (!request.parentId && request.existing && request.existing->seriesId) {
    std::optional<TaskSeriesRow> series;
    try {
      series = co_await context->container().read(taskRepoProvider)->getSeries(*request.existing->seriesId);
    } catch (...) {
      debugLog("Opening the edit sheet: reading the series failed: " + describeCurrentException());
      // If reading the series fails, no sheet opens; the failure goes only to the log.
      co_return;
    }
    if (isActiveSeries(series)) {
      const auto strings = context->container().read(stringsProvider);
      const std::optional<RepeatEditMode> mode = co_await showScopeChoice(context, editScopeTexts(*strings), false);
      // Dismissing the scope choice opens nothing.
      if (!mode) co_return;
      inputs.mode = *mode;
      // The series row is passed only in series mode, as TaskEditInputs requires.
      if (*mode == RepeatEditMode::series) inputs.series = series;
    }
  }
  ModalResult<bool> result;
  // The unique_ptr keeps the sheet alive in this frame until the presentation ends; the boolean it
  // yields is not used.
  auto sheet = std::make_unique<TaskEditSheet>(*context, std::move(inputs), result);
  SheetOptions options;
  options.name = "task-edit-sheet";
  auto shown = context->sheets().present(*sheet, result, options);
  co_await std::move(shown);
}

Task<void> deleteTaskWithScope(ScreenContext& contextRef, TaskRow todo) {
  ScreenContext* context = &contextRef;
  std::shared_ptr<TaskRepository> repository = context->container().read(taskRepoProvider);
  // Same scope rule as opening: only a top-level occurrence of an active series is asked about.
  if (!todo.parentId && todo.seriesId) {
    const std::optional<TaskSeriesRow> series = co_await repository->getSeries(*todo.seriesId);
    if (isActiveSeries(series)) {
      const auto strings = context->container().read(stringsProvider);
      const std::optional<RepeatEditMode> mode = co_await showScopeChoice(context, deleteScopeTexts(*strings), true);
      if (!mode) co_return;
      // The choice is carried out even when the asking screen has gone meanwhile.
      if (*mode == RepeatEditMode::series) {
        co_await repository->deleteRepeatSeries(series->id);
        co_return;
      }
    }
  }
  co_await repository->deleteTask(todo.id);
}

TaskEditSheet::TaskEditSheet(ScreenContext& context, TaskEditInputs inputs, ModalResult<bool> result)
    : _context(context),
      _strings(context.container().read(stringsProvider)),
      _model(std::move(inputs), localNow(context)),
      _result(std::move(result)) {
  set_name("task-edit");
  _build();
  show_all();
  // show_all has just made these visible. From here _refresh alone decides their visibility, and a
  // later show_all on a parent will not override it.
  for (Gtk::Widget* shownByState : {static_cast<Gtk::Widget*>(&_notesHint), static_cast<Gtk::Widget*>(&_scheduleClear),
                                    _estimateIcon.get()}) {
    shownByState->set_no_show_all(true);
  }
  _refresh();
}

// Clearing the flag and then destroying _alive makes every weak_ptr held by a pending coroutine or
// idle callback expire.
TaskEditSheet::~TaskEditSheet() { *_alive = false; }

void TaskEditSheet::_build() {
  const AppLocalizations& s = *_strings;
  _column.set_margin_start(20);
  _column.set_margin_end(20);
  _column.set_margin_top(16);
  _column.set_margin_bottom(24);  // room above an on-screen keyboard
  add(_column);
  // A click beside the controls takes the keyboard focus away.
  add_events(Gdk::BUTTON_PRESS_MASK);
  signal_button_press_event().connect([this](GdkEventButton* event) {
    // Returning false lets the press go on to its normal handling in both cases; the focus change
    // is the only side effect.
    if (pressFellOnControl(*event, *this)) return false;
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
    return false;
  });

  _heading.set_text(_model.heading(s));
  _heading.set_xalign(0);
  _heading.set_hexpand(true);
  _heading.get_style_context()->add_class(textStyleClass(TextStyleRole::titleLarge));
  _header.pack_start(_heading, Gtk::PACK_EXPAND_WIDGET);
  auto iconButton = [](Gtk::Button& button, const char* name, const char* icon, const std::string& tip) {
    button.set_name(name);
    button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button.set_relief(Gtk::RELIEF_NONE);
    button.set_tooltip_text(tip);
    button.get_accessible()->set_name(tip);
    button.get_style_context()->add_class(theme_class::iconButton);
  };
  if (_model.isEditing()) {
    // The delete button is packed only when editing. _delete exists either way, so _setBusy can
    // change its sensitivity without checking.
    iconButton(_delete, "task-edit-delete", "user-trash-symbolic", s.delete_());
    tintText(_delete, "kv_error");
    _delete.signal_clicked().connect([this] { runGuarded("edit sheet delete", [this] { requestDelete(); }); });
    _header.pack_start(_delete, Gtk::PACK_SHRINK);
  }
  iconButton(_close, "task-edit-close", "window-close-symbolic", s.cancel());
  // Closing drops keyboard focus first, then finishes with false: nothing was saved.
  _close.signal_clicked().connect([this] {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
    _result.finish(false);
  });
  _header.pack_start(_close, Gtk::PACK_SHRINK);
  _column.pack_start(_header, Gtk::PACK_SHRINK);

  // Title: the tag field for a top-level todo, a plain line for a sub-todo.
  if (_model.isSubtask()) {
    _titleField = std::make_unique<Gtk::Entry>();
    _titleField->set_text(_model.initialTitle());
    _titleField->set_placeholder_text(s.potatoNameHint());
    _titleField->signal_activate().connect([this] { runGuarded("edit sheet save", [this] { save(); }); });
    // Each time it is mapped, the plain entry takes focus with the caret at the start and no
    // selection, as caretAtStart does for the tag field.
    _titleField->signal_map().connect([this] {
      _titleField->grab_focus_without_selecting();
      _titleField->set_position(0);
    });
  } else {
    TagFieldOptions options;
    options.initialText = _model.initialTitle();
    options.hint = s.potatoNameHint();
    options.autofocus = true;
    options.caretAtStart = true;
    options.onSubmit = [this] { runGuarded("edit sheet save", [this] { save(); }); };
    _titleField = std::make_unique<TagAutocompleteField>(_context.container(), std::move(options));
  }
  _titleField->set_name("task-edit-title");
  _titleField->get_accessible()->set_name(s.potatoNameHint());
  _column.pack_start(*_titleField, Gtk::PACK_SHRINK);

  // Notes: wrapping lines, 2 to 12 high, the hint over the empty text.
  _notes.set_name("task-edit-notes");
  _notes.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  _notes.set_left_margin(8);
  _notes.set_right_margin(8);
  _notes.set_top_margin(6);
  _notes.set_bottom_margin(6);
  _notes.set_accepts_tab(false);
  _notes.get_buffer()->set_text(_model.initialNotes());
  _notes.get_accessible()->set_name(s.notesOptional());
  // The hint overlay is visible exactly while the notes are empty.
  _notes.get_buffer()->signal_changed().connect([this] { _notesHint.set_visible(_notesText().empty()); });
  _notesScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _notesScroll.set_min_content_height(2 * kNotesLineHeight);
  _notesScroll.set_max_content_height(12 * kNotesLineHeight);
  // With natural height propagated, the area grows with the text between the minimum and the
  // maximum height.
  _notesScroll.set_propagate_natural_height(true);
  _notesScroll.set_shadow_type(Gtk::SHADOW_IN);
  _notesScroll.add(_notes);
  _notesHint.set_text(s.notesOptional());
  _notesHint.set_halign(Gtk::ALIGN_START);
  _notesHint.set_valign(Gtk::ALIGN_START);
  _notesHint.set_margin_start(10);
  _notesHint.set_margin_top(6);
  _notesHint.get_style_context()->add_class(theme_class::hint);
  _notesOverlay.add(_notesScroll);
  _notesOverlay.add_overlay(_notesHint);
  // Pass-through lets clicks on the hint reach the text view beneath it.
  _notesOverlay.set_overlay_pass_through(_notesHint, true);
  _column.pack_start(_notesOverlay, Gtk::PACK_SHRINK);

  // Estimate stepper.
  _estimateLabel.set_text(s.estimatedPomodoros());
  _estimateLabel.set_xalign(0);
  _estimateLabel.set_hexpand(true);
  _estimateLabel.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyLarge));
  iconButton(_minus, "estimate-minus", "list-remove-symbolic", "−");
  iconButton(_plus, "estimate-plus", "list-add-symbolic", "+");
  // The minus button follows canLowerEstimate through _refresh, so it is insensitive while no
  // estimate is set.
  _minus.signal_clicked().connect([this] {
    _model.lowerEstimate();
    _refresh();
  });
  _plus.signal_clicked().connect([this] {
    _model.raiseEstimate();
    _refresh();
  });
  _estimateText.set_name("estimate-value");
  _estimateIcon = std::make_unique<TomatoIcon>(16);
  _estimateValue.pack_start(_estimateText, Gtk::PACK_SHRINK);
  _estimateValue.pack_start(*_estimateIcon, Gtk::PACK_SHRINK);
  _estimateRow.pack_start(_estimateLabel, Gtk::PACK_EXPAND_WIDGET);
  _estimateRow.pack_start(_minus, Gtk::PACK_SHRINK);
  _estimateRow.pack_start(_estimateValue, Gtk::PACK_SHRINK);
  _estimateRow.pack_start(_plus, Gtk::PACK_SHRINK);
  _column.pack_start(_estimateRow, Gtk::PACK_SHRINK);

  // Schedule and reminder rows.
  auto* calendar = Gtk::make_managed<Gtk::Image>("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto& scheduleLabel = makeLabel(s.scheduleLabel(), TextStyleRole::bodyLarge);
  scheduleLabel.set_hexpand(true);
  _scheduleText.set_name("schedule-summary");
  _scheduleText.set_ellipsize(Pango::ELLIPSIZE_END);
  _scheduleText.set_xalign(1);
  tintText(_scheduleText, "kv_primary", "kv-summary-set");
  iconButton(_scheduleClear, "schedule-clear", "window-close-symbolic", s.notSet());
  // Clearing empties the whole schedule, including the reminder and the repeat rule.
  _scheduleClear.signal_clicked().connect([this] {
    _model.clearSchedule();
    _refresh();
  });
  _scheduleBox.set_margin_top(8);
  _scheduleBox.set_margin_bottom(8);
  _scheduleBox.pack_start(*calendar, Gtk::PACK_SHRINK);
  _scheduleBox.pack_start(scheduleLabel, Gtk::PACK_EXPAND_WIDGET);
  _scheduleBox.pack_start(_scheduleText, Gtk::PACK_SHRINK);
  _scheduleBox.pack_start(_scheduleClear, Gtk::PACK_SHRINK);
  _scheduleRow.set_name("schedule-row");
  _scheduleRow.add(_scheduleBox);
  _scheduleRow.set_activatable(true);

  ReminderEditor::Actions actions;
  // Reminder edits redraw through _refreshLater rather than _refresh, so the redraw does not run
  // inside the editor's own signal.
  auto change = [this](std::optional<DateTime> reminder) {
    _model.setReminder(std::move(reminder));
    _refreshLater();
  };
  actions.onDays = [this, change](int64_t days) {
    const auto& schedule = _model.schedule();
    // A negative day count, or having no deadline, clears the reminder.
    if (days < 0 || !schedule.deadline) return change(std::nullopt);
    change(reminderWithDays(*schedule.deadline, schedule.wholeDay, schedule.reminder, days));
  };
  actions.onSecond = [this, change](int64_t value) {
    const auto& schedule = _model.schedule();
    // Without a deadline the value is ignored and the reminder stays as it is.
    if (schedule.deadline) change(reminderWithSecond(*schedule.deadline, schedule.wholeDay, schedule.reminder, value));
  };
  actions.onClear = [change] { change(std::nullopt); };
  actions.onCustom = [this] { runGuarded("reminder pick", [this] { pickReminderCustom(); }); };
  _reminder = std::make_unique<ReminderEditor>(s.reminderTime(), std::move(actions));
  _reminder->set_margin_top(6);
  _reminder->set_margin_bottom(6);
  _reminderRow.add(*_reminder);
  _reminderRow.set_activatable(false);
  _reminderRow.set_selectable(false);

  _rows.set_selection_mode(Gtk::SELECTION_NONE);
  _rows.set_activate_on_single_click(true);
  _rows.append(_scheduleRow);
  _rows.append(_reminderRow);
  // Only the schedule row reacts, because the reminder row is not activatable.
  _rows.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row == &_scheduleRow) runGuarded("schedule pick", [this] { pickSchedule(); });
  });
  _column.pack_start(_rows, Gtk::PACK_SHRINK);

  _save.set_name("task-edit-save");
  // The save button says save when editing and plant when creating.
  _save.set_label(_model.isEditing() ? s.save() : s.plant());
  _save.set_hexpand(true);
  _save.get_style_context()->add_class(theme_class::filledButton);
  _save.get_style_context()->add_class("suggested-action");
  _save.signal_clicked().connect([this] { runGuarded("edit sheet save", [this] { save(); }); });
  _column.pack_start(_save, Gtk::PACK_SHRINK);
}

void TaskEditSheet::_refresh() {
  const AppLocalizations& s = *_strings;
  _notesHint.set_visible(_notesText().empty());
  const std::optional<int64_t> estimate = _model.estimate();
  _minus.set_sensitive(_model.canLowerEstimate());
  // Style classes are removed before one is added again, so the result does not depend on what the
  // previous refresh left.
  _estimateText.get_style_context()->remove_class(theme_class::hint);
  if (estimate) {
    _estimateText.set_text(std::to_string(*estimate));
    _estimateIcon->show();
  } else {
    _estimateText.set_text(s.notSet());
    _estimateText.get_style_context()->add_class(theme_class::hint);
    _estimateIcon->hide();
  }
  // The clock style is read on each refresh, so a changed style shows at the next redraw.
  const ClockStyle clock = _context.container().read(clockStyleProvider);
  const std::optional<std::string> summary = _model.scheduleSummary(s, clock);
  _scheduleText.get_style_context()->remove_class(theme_class::hint);
  _scheduleText.get_style_context()->remove_class("kv-summary-set");
  if (summary) {
    _scheduleText.set_text(*summary);
    _scheduleText.get_style_context()->add_class("kv-summary-set");
  } else {
    _scheduleText.set_text(s.notSet());
    _scheduleText.get_style_context()->add_class(theme_class::hint);
  }
  _scheduleClear.set_visible(_model.canClearSchedule());
  const auto& schedule = _model.schedule();
  // The reminder form is rebuilt from the current deadline, its whole-day flag and the reminder on
  // every refresh.
  _reminder->show(reminderFormFor(s, clock, schedule.deadline, schedule.wholeDay, schedule.reminder));
}

void TaskEditSheet::_refreshLater() {
  // Not inside the combo box's own signal: the form may rebuild that combo box.
  postToMainLoop(
      [this, alive = std::weak_ptr<bool>(_alive)] {
        if (!gone(alive)) _refresh();
      },
      PostPriority::idle, "todo sheet refresh");
}

void TaskEditSheet::_setBusy(bool busy) {
  // _busy guards save and requestDelete, and the two buttons mirror it.
  _busy = busy;
  _save.set_sensitive(!busy);
  _delete.set_sensitive(!busy);
}

std::string TaskEditSheet::_notesText() const { return _notes.get_buffer()->get_text(); }

void TaskEditSheet::save() {
  if (_busy) return;  // a second click or Enter while the first save runs plants nothing more
  std::optional<TaskSavePlan> plan = _model.planSave(_titleField->get_text(), _notesText());
  if (!plan) return;  // a blank title: the sheet stays as it is
  _setBusy(true);
  // The lambda captures nothing and takes its state as parameters, so the coroutine frame holds
  // its own copies rather than references to save's locals. The raw `self` is used only after the
  // alive check.
  auto run = [](TaskEditSheet* self, std::weak_ptr<bool> alive, std::shared_ptr<TaskRepository> repository,
                TaskSavePlan plan, MessageBar* messages) -> Task<void> {
    std::string failure;
    try {
      co_await runSavePlan(std::move(repository), std::move(plan));
    } catch (...) {
      failure = describeCurrentException();
    }
    if (!failure.empty()) debugLog("Saving a todo failed: " + failure);
    // The failure is logged even when the sheet is gone; every step after this touches the sheet.
    if (gone(alive)) co_return;
    self->_setBusy(false);
    if (!failure.empty()) {
      // On failure the sheet stays open with its input, and busy is already cleared so the user
      // can try again.
      messages->showText(failure, kFailureMessageTime);
      co_return;
    }
    // Finishing with true ends the presentation that showTaskEditSheet awaits.
    self->_result.finish(true);
  };
  detach(run(this, _alive, _context.container().read(taskRepoProvider), std::move(*plan), &_context.messageBar()),
         "edit sheet save");
}

void TaskEditSheet::requestDelete() {
  if (_busy || !_model.isEditing()) return;
  const TaskDeletePlan plan = _model.planDelete(*_strings);
  // The sheet turns busy while the prompt is still open, so save and delete stay disabled during
  // the question.
  _setBusy(true);
  auto run = [](TaskEditSheet* self, std::weak_ptr<bool> alive, ScreenContext* context, TaskDeletePlan plan)
      -> Task<void> {
    Prompt prompt{plan.title, plan.text,
                  {{plan.cancelLabel, PromptButtonStyle::text}, {plan.deleteLabel, PromptButtonStyle::error}}};
    const std::optional<int> answer = co_await context->prompter().ask(std::move(prompt));
    if (gone(alive)) co_return;
    // Index 1 is the delete button. Cancel (0) or a dismissed prompt (none) re-enables the sheet
    // and deletes nothing.
    if (answer != 1) {
      self->_setBusy(false);
      co_return;
    }
    // The repository is read only after the user has confirmed.
    std::shared_ptr<TaskRepository> repository = context->container().read(taskRepoProvider);
    std::string failure;
    try {
      if (plan.wholeSeries) {
        co_await repository->deleteRepeatSeries(plan.id);
      } else {
        co_await repository->deleteTask(plan.id);
      }
    } catch (...) {
      failure = describeCurrentException();
    }
    if (!failure.empty()) debugLog("Deleting a todo failed: " + failure);
    if (gone(alive)) co_return;
    self->_setBusy(false);
    if (!failure.empty()) {
      context->messageBar().showText(failure, kFailureMessageTime);
      co_return;
    }
    self->_result.finish(true);
  };
  detach(run(this, _alive, &_context, plan), "edit sheet delete");
}

void TaskEditSheet::pickSchedule() {
  // The current schedule seeds the picker; the model is left as it is until a result arrives.
  const auto& schedule = _model.schedule();
  auto run = [](TaskEditSheet* self, std::weak_ptr<bool> alive, ScreenContext* context,
                Task<std::optional<ScheduleResult>> picking) -> Task<void> {
    const std::optional<ScheduleResult> picked = co_await std::move(picking);
    // Cancelling the picker, or a sheet gone meanwhile, leaves everything untouched.
    if (!picked || gone(alive)) co_return;
    // Settings are read when the result arrives, so the preset reminder follows the settings at
    // that moment.
    self->_model.applySchedule(*picked, currentSettings(*context));
    self->_refresh();
  };
  // The picker's task is created here and handed to run, which awaits it.
  auto picking = ScheduleSheet::show(_context, _model.repeatAllowed(), schedule.deadline, schedule.wholeDay,
                                     schedule.repeatType, schedule.repeatDays, schedule.endsOn, schedule.maxCount);
  detach(run(this, _alive, &_context, std::move(picking)), "edit sheet schedule");
}

void TaskEditSheet::pickReminderCustom() {
  const DateTime now = localNow(_context);
  // Without a reminder, the pickers start at the current local time.
  const DateTime initial = _model.schedule().reminder.value_or(now).toLocal();
  // Selectable days run from firstSelectableDay(now) up to January 1 of the year five after now's.
  DatePickerOptions options{firstSelectableDay(now), initial, DateTime::local(now.year() + 5, 1, 1), _strings->confirmCap(),
                            _strings->cancel(), _strings->localeName()};
  auto run = [](TaskEditSheet* self, std::weak_ptr<bool> alive, TimeOfDay initialTime,
                Task<std::optional<DateTime>> pickingDay) -> Task<void> {
    const std::optional<DateTime> day = co_await std::move(pickingDay);
    if (!day || gone(alive)) co_return;
    // The time picker opens only after a day is picked; cancelling either step leaves the reminder
    // unchanged.
    auto pickingTime =
        pickTime(*self->_reminder, {initialTime, self->_strings->confirmCap(), self->_strings->cancel(),
                                    currentSettings(self->_context).use12HourFormat, self->_strings->localeName()});
    const std::optional<TimeOfDay> time = co_await std::move(pickingTime);
    if (!time || gone(alive)) co_return;
    // The picked day and time combine into a local reminder. Unlike applySchedule, this leaves the
    // deadline and the repeat rule as they are.
    self->_model.setReminder(DateTime::local(day->year(), day->month(), day->day(), time->hour, time->minute));
    self->_refresh();
  };
  detach(run(this, _alive, TimeOfDay{initial.hour(), initial.minute()}, pickDate(*_reminder, options)),
         "edit sheet reminder pick");
}

}  // namespace kelvara
