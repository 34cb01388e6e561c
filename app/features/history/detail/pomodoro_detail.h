#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/core/color.h"
#include "app/core/tagged_title.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/task_row.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

class AppLocalizations;
class DialogHost;

// Shows the pieces as plain text with the tag runs in `tagColor` (never markup).
void setRuns(Gtk::Label& label, const std::vector<TitleRun>& runs, Color tagColor);
// The theme's primary colour as the widget resolves it.
Color primaryColorOf(Gtk::Widget& widget);

// One session: time, length, type, status, its todos and its note, with Edit note and Close.
class PomodoroDetailCard final : public Gtk::Box {
 public:
  PomodoroDetailCard(const AppLocalizations& strings, ClockStyle clock, const PomodoroSession& session,
                     const std::vector<TaskRow>& todos);

  void showNote(const std::optional<std::string>& note);
  Gtk::Label& value(size_t row) { return *_values.at(row); }
  Gtk::Button& editButton() { return _edit; }
  Gtk::Button& closeButton() { return _close; }

 private:
  const AppLocalizations& _strings;
  ClockStyle _clock;
  PomodoroSession _session;
  std::vector<TaskRow> _todos;
  std::vector<Gtk::Label*> _values;
  Gtk::Button _edit, _close;
};

// The note editor: a multi-line field (3 to 8 lines, Enter a new line), Cancel and Save.
class NoteEditorCard final : public Gtk::Box {
 public:
  NoteEditorCard(const AppLocalizations& strings, const std::string& note);

  std::string text() const;
  void setText(const std::string& text);
  Gtk::TextView& field() { return _field; }
  Gtk::Button& saveButton() { return _save; }
  Gtk::Button& cancelButton() { return _cancel; }

 private:
  Gtk::Label _title;
  Gtk::Overlay _fieldLayer;
  Gtk::ScrolledWindow _scroller;
  Gtk::TextView _field;
  Gtk::Label _hint;
  Gtk::Box _buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _cancel, _save;
};

// The note editor as a dialog. Save trims the text and waits for `save`; a failure is logged
// and keeps the editor with its text. After a save the editor closes with the text only while
// `stillShown()` holds, then `afterSave` runs. Cancel or a dismissal yields none.
Task<std::optional<std::string>> editNoteInDialog(DialogHost& dialogs, std::shared_ptr<const AppLocalizations> strings,
                                                  std::string note, std::function<Task<void>(std::string)> save,
                                                  std::function<bool()> stillShown, std::function<void()> afterSave);

// The detail dialog of one session until Close or a dismissal. Edit note waits for `editNote`;
// a note it yields goes to `onNoteChanged` and, while the dialog is shown, into its note row.
// `use12Hour`: the 12-hour clock switch (a plain flag: g++ 12 copies a by-value string
// argument of a coroutine called inside another coroutine's co_await bit by bit).
Task<void> showPomodoroDetailDialog(DialogHost& dialogs, std::shared_ptr<const AppLocalizations> strings, bool use12Hour,
                                    PomodoroSession session, std::vector<TaskRow> todos,
                                    std::function<Task<std::optional<std::string>>()> editNote,
                                    std::function<void(std::string)> onNoteChanged);

}  // namespace kelvara
