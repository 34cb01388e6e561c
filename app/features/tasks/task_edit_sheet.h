#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <memory>
#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/core/ui/modal_result.h"
#include "app/data/local/task_row.h"
#include "app/features/tasks/task_edit_model.h"

namespace kelvara {

class AppLocalizations;
class ReminderEditor;
class ScreenContext;

// What the todo edit sheet opens on: a todo to edit, or a new todo (under `parentId` when set).
struct TaskEditSheetRequest {
  std::optional<TaskRow> existing;
  std::optional<std::string> parentId;
};

// Opens the todo edit sheet over `context` and completes when it has closed. For an occurrence
// of an active series it first asks whether this one or the whole series is edited; a dismissed
// question, or a failed read of the series (logged), shows nothing.
Task<void> showTaskEditSheet(ScreenContext& context, TaskEditSheetRequest request);

// Deletes the todo; for an occurrence of an active series it first asks whether this one or the
// whole series goes (a dismissed question deletes nothing). A plain todo goes at once.
Task<void> deleteTaskWithScope(ScreenContext& context, TaskRow todo);

// The sheet in which a todo is planted or edited: title, notes, estimate, schedule and
// reminder, with Save and, for an existing todo, Delete. It renders a TaskEditModel and hands
// the model's save or delete to the repository; `result` gets true once that has been done.
// A failed call keeps the sheet and its edits and shows the reason in the message bar.
class TaskEditSheet : public Gtk::EventBox {
 public:
  TaskEditSheet(ScreenContext& context, TaskEditInputs inputs, ModalResult<bool> result);
  ~TaskEditSheet() override;

  const TaskEditModel& model() const { return _model; }
  Gtk::Label& heading() { return _heading; }
  Gtk::Entry& titleField() { return *_titleField; }
  Gtk::TextView& notesView() { return _notes; }
  Gtk::Label& notesHint() { return _notesHint; }
  Gtk::Button& closeButton() { return _close; }
  Gtk::Button& deleteButton() { return _delete; }
  Gtk::Button& saveButton() { return _save; }
  Gtk::Button& lowerEstimateButton() { return _minus; }
  Gtk::Button& raiseEstimateButton() { return _plus; }
  Gtk::Label& estimateText() { return _estimateText; }
  Gtk::ListBoxRow& scheduleRow() { return _scheduleRow; }
  Gtk::Label& scheduleText() { return _scheduleText; }
  Gtk::Button& scheduleClear() { return _scheduleClear; }
  ReminderEditor& reminderEditor() { return *_reminder; }
  // Whether a save or delete is running.
  bool busy() const { return _busy; }

  // What the controls do; public for the tests that drive them.
  void save();
  void requestDelete();
  void pickSchedule();
  void pickReminderCustom();

 private:
  void _build();
  void _refresh();
  void _refreshLater();
  void _setBusy(bool busy);
  std::string _notesText() const;

  ScreenContext& _context;
  std::shared_ptr<const AppLocalizations> _strings;
  TaskEditModel _model;
  ModalResult<bool> _result;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _busy = false;

  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label _heading;
  Gtk::Button _delete;
  Gtk::Button _close;
  std::unique_ptr<Gtk::Entry> _titleField;
  Gtk::Overlay _notesOverlay;
  Gtk::ScrolledWindow _notesScroll;
  Gtk::TextView _notes;
  Gtk::Label _notesHint;
  Gtk::Box _estimateRow{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label _estimateLabel;
  Gtk::Button _minus;
  Gtk::Box _estimateValue{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label _estimateText;
  std::unique_ptr<Gtk::Widget> _estimateIcon;
  Gtk::Button _plus;
  Gtk::ListBox _rows;
  Gtk::ListBoxRow _scheduleRow;
  Gtk::Box _scheduleBox{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label _scheduleText;
  Gtk::Button _scheduleClear;
  Gtk::ListBoxRow _reminderRow;
  std::unique_ptr<ReminderEditor> _reminder;
  Gtk::Button _save;
};

}  // namespace kelvara
