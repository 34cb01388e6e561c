#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/core/color.h"
#include "app/core/ui/modal_result.h"
#include "app/features/history/detail/detail_model.h"

namespace kelvara {

class AppLocalizations;
class ScreenContext;

// What the sheet's edits do; each throws on a failure, which ends the action.
struct DetailSheetActions {
  std::function<Task<std::optional<std::string>>(PomodoroSession)> editNote;  // the saved note, or none
  std::function<Task<void>(std::vector<std::string>)> deleteSessions;
  std::function<Task<void>(std::vector<std::string>)> deleteTodos;
  std::function<Task<void>(std::vector<std::string>)> uncompleteTodos;
  std::function<Task<void>(std::string)> uncompleteTodo;
  // The yes/no question before a delete or a marking of several (a dismissal is no).
  std::function<Task<bool>(std::string message, std::optional<std::string> confirmLabel)> confirm;
};

// The records behind a day, a bucket or the period, as a bottom sheet: two segments, lists by
// month, a detail dialog per session, selection with delete and mark-not-done. It works on its
// own copies and never reads the store again.
class HistoryDetailSheet final : public Gtk::Box {
 public:
  static constexpr double kStartFraction = 0.6, kMinFraction = 0.25, kMaxFraction = 0.9;
  // Rows (and month headers) made at a time, as the list nears its end.
  static constexpr size_t kRowBatch = 60;

  HistoryDetailSheet(ScreenContext& context, std::shared_ptr<const AppLocalizations> strings, DetailRecords records,
                     DetailLookups lookups, DetailSheetActions actions, ModalResult<bool> result);
  ~HistoryDetailSheet() override;

  // As the user does.
  void showSegment(DetailSegment segment);
  void enterSelection();
  void exitSelection();
  void toggle(const std::string& id);
  void toggleSelectAll();
  Task<void> deleteSelected();
  Task<void> uncompleteSelected();
  Task<void> uncompleteOne(std::string id);
  // Opens the session's detail dialog; yields when it closes.
  Task<void> showPomodoroDetail(std::string sessionId);
  // The drag of the handle, in fractions of the available height.
  void dragTo(double fraction);
  void endDrag();

  const DetailSelection& selection() const { return _selection; }
  const std::vector<PomodoroSession>& sessions() const { return _sessions; }
  const std::vector<TaskRow>& todos() const { return _todos; }
  double heightFraction() const { return _fraction; }
  Gtk::Label& titleLabel() { return _title; }
  Gtk::Button& selectButton() { return _selectButton; }
  Gtk::Button& selectAllButton() { return _selectAll; }
  Gtk::Label& counterLabel() { return _counter; }
  Gtk::ToggleButton& segmentButton(DetailSegment segment) {
    return segment == DetailSegment::sessions ? _sessionSegment : _todoSegment;
  }
  Gtk::Button& uncompleteButton() { return _uncompleteButton; }
  Gtk::Button& deleteButton() { return _deleteButton; }
  Gtk::Box& rows() { return _rows; }
  // The pinned month header's text and how often it was replaced.
  std::string pinnedHeader() const { return _pinned.get_text(); }
  int pinnedReplacements() const { return _pinnedReplacements; }
  void close();
  // Headers and rows made so far in the shown list.
  size_t builtRowCount() const { return _builtRows; }
  Gtk::ScrolledWindow& scroller() { return _scroller; }

 private:
  void _refresh();
  void _rebuildList();
  void _updatePinnedHeader();
  void _appendRows(size_t count);
  void _onScrolled();
  Gtk::Widget& _sessionRow(const PomodoroSession& session);
  Gtk::Widget& _todoRow(const TaskRow& todo);
  void _applyHeight();
  Color _primary();

  ScreenContext& _context;
  std::shared_ptr<const AppLocalizations> _strings;
  ClockStyle _clock;  // as the sheet opened
  bool _zh;
  std::vector<PomodoroSession> _sessions;
  std::vector<TaskRow> _todos;
  DetailLookups _lookups;
  DetailSheetActions _actions;
  ModalResult<bool> _result;
  DetailSelection _selection;
  double _fraction = kStartFraction;
  double _dragStart = kStartFraction;
  bool _syncing = false;
  int _pinnedReplacements = 0;
  std::vector<std::function<void()>> _pendingRows;  // what the shown list has still to make
  size_t _nextRow = 0;
  size_t _builtRows = 0;
  bool _endBuilt = false;
  bool _appendQueued = false;
  // Month headers in the list, by their offset, for the pinned one.
  std::vector<std::pair<Gtk::Widget*, std::string>> _headers;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  sigc::connection _overlayResize;

  Gtk::EventBox _handle;
  Glib::RefPtr<Gtk::GestureDrag> _drag;
  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label _title;
  Gtk::Button _selectButton;
  Gtk::Box _segments{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ToggleButton _sessionSegment, _todoSegment;
  Gtk::Label _sessionSegmentLabel, _todoSegmentLabel;
  Gtk::Box _selectionRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _selectAll;
  Gtk::Label _counter;
  Gtk::Overlay _listLayer;
  Gtk::ScrolledWindow _scroller;
  Gtk::Box _rows{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label _pinned;
  Gtk::Box _actionsArea{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button _uncompleteButton, _deleteButton;
};

}  // namespace kelvara
