#include "app/features/history/detail/detail_sheet.h"

#include <gtkmm/drawingarea.h>

#include <cmath>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/core/painted_icon.h"
#include "app/core/theme_css.h"
#include "app/core/ui/modal_layers.h"
#include "app/core/ui/screen_context.h"
#include "app/data/repositories/task_repository.h"
#include "app/features/history/detail/pomodoro_detail.h"
#include "app/features/history/screen/warehouse_style.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/l10n/locale_formatting.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

// Month headers in the list and the pinned label share this height, so the pinned label lines up
// with the header it repeats.
constexpr int kHeaderHeight = 32;

// The selection's visible ids follow the record lists' order.
std::vector<std::string> idsOf(const std::vector<PomodoroSession>& sessions) {
  std::vector<std::string> ids;
  for (const auto& s : sessions) ids.push_back(s.id);
  return ids;
}
std::vector<std::string> idsOf(const std::vector<TaskRow>& todos) {
  std::vector<std::string> ids;
  for (const auto& t : todos) ids.push_back(t.id);
  return ids;
}

// Returns a managed widget, which the container it is packed into owns.
Gtk::Image& checkBox(bool ticked) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(ticked ? "checkbox-checked-symbolic" : "checkbox-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(20);
  image->get_style_context()->add_class(ticked ? warehouse_class::accentIcon : theme_class::hint);
  return *image;
}

// The done badge: a primary circle with a white check.
class DoneBadge final : public Gtk::DrawingArea {
 public:
  DoneBadge(double circle, double check, int target, Color color) : _circle(circle), _check(check), _color(color) {
    set_size_request(target, target);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The badge is drawn centered in its allocation, so any extra space only pads it.
    const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
    cr->set_source_rgb(_color.red() / 255.0, _color.green() / 255.0, _color.blue() / 255.0);
    cr->arc(cx, cy, _circle / 2, 0, 2 * M_PI);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    // The stroke width scales with the check size: a 14 px check gets a 2 px line.
    cr->set_line_width(_check / 7);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    // The check's three points are fractions of half its size, placed around the center.
    const double s = _check / 2;
    cr->move_to(cx - s * 0.7, cy);
    cr->line_to(cx - s * 0.2, cy + s * 0.5);
    cr->line_to(cx + s * 0.7, cy - s * 0.5);
    cr->stroke();
    return true;
  }

 private:
  double _circle, _check;
  Color _color;
};

// An empty result for the note editor, used when the sheet or the session is gone.
Task<std::optional<std::string>> noNoteSaved() { co_return std::nullopt; }

Gtk::Label& rowLabel(std::initializer_list<const char*> classes) {
  Gtk::Label& label = makeLabel("", classes);
  label.set_xalign(0);
  // Rows stay on one line, and long text ends in an ellipsis.
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_single_line_mode(true);
  return label;
}

Gtk::Button& rowButton() {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class(theme_class::listTile);
  return *button;
}

}  // namespace

HistoryDetailSheet::HistoryDetailSheet(ScreenContext& context, std::shared_ptr<const AppLocalizations> strings,
                                       DetailRecords records, DetailLookups lookups, DetailSheetActions actions,
                                       ModalResult<bool> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      _context(context),
      _strings(std::move(strings)),
      _clock(context.container().read(clockStyleProvider)),
      _zh(isChineseStrings(*_strings)),
      _sessions(std::move(records.sessions)),
      _todos(std::move(records.todos)),
      _lookups(std::move(lookups)),
      _actions(std::move(actions)),
      _result(std::move(result)),
      _selection(idsOf(_sessions), idsOf(_todos)) {
  set_name("history-detail-sheet");
  set_margin_start(16);
  set_margin_end(16);

  // The handle: dragging it sets the height.
  auto* grip = Gtk::make_managed<Gtk::Separator>();
  grip->set_size_request(36, 4);
  grip->set_halign(Gtk::ALIGN_CENTER);
  grip->set_margin_top(8);
  grip->set_margin_bottom(8);
  _handle.set_name("detail-sheet-handle");
  _handle.add(*grip);
  _drag = Gtk::GestureDrag::create(_handle);
  // The drag works from the fraction at its start, so each update sets an absolute value instead
  // of adding up deltas.
  _drag->signal_drag_begin().connect([this](double, double) { _dragStart = _fraction; });
  _drag->signal_drag_update().connect([this](double, double dy) {
    const int available = _context.modalLayers().overlay().get_allocated_height();
    // Dragging down gives a positive dy and shrinks the sheet: on an 800 px overlay, moving 200 px
    // down from 0.6 gives 0.35. A zero height before layout is skipped so there is no division by
    // it.
    if (available > 0) dragTo(_dragStart - dy / available);
  });
  // Releasing the drag at the minimum fraction closes the sheet.
  _drag->signal_drag_end().connect([this](double, double) { endDrag(); });
  pack_start(_handle, Gtk::PACK_SHRINK);

  _title.set_text(records.title);
  _title.set_name("detail-sheet-title");
  _title.set_xalign(0);
  _title.set_line_wrap(true);
  _title.set_lines(2);
  _title.set_ellipsize(Pango::ELLIPSIZE_END);
  addClasses(_title, {textStyleClass(TextStyleRole::titleMedium), warehouse_class::bold});
  _selectButton.get_style_context()->add_class(theme_class::textButton);
  _selectButton.signal_clicked().connect([this] {
    // One button both enters and leaves selection mode; its label is set in _refresh.
    runGuarded("selection", [&] { _selection.selecting() ? exitSelection() : enterSelection(); });
  });
  _header.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);
  _header.pack_start(_selectButton, Gtk::PACK_SHRINK);
  pack_start(_header, Gtk::PACK_SHRINK);

  _segments.get_style_context()->add_class(theme_class::segmented);
  _segments.set_homogeneous(true);
  const auto segmentContent = [](Gtk::ToggleButton& button, Gtk::Widget& icon, Gtk::Label& label) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    box->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(icon, Gtk::PACK_SHRINK);
    box->pack_start(label, Gtk::PACK_SHRINK);
    button.add(*box);
  };
  segmentContent(_sessionSegment, *Gtk::make_managed<TomatoIcon>(14), _sessionSegmentLabel);
  segmentContent(_todoSegment, *Gtk::make_managed<PotatoIcon>(14), _todoSegmentLabel);
  _sessionSegment.set_name("detail-segment-sessions");
  _todoSegment.set_name("detail-segment-todos");
  _sessionSegment.signal_toggled().connect([this] {
    // _refresh sets both toggles, which fires these handlers; the _syncing flag keeps that from
    // calling showSegment again.
    if (!_syncing) runGuarded("segment", [&] { showSegment(DetailSegment::sessions); });
  });
  _todoSegment.signal_toggled().connect([this] {
    if (!_syncing) runGuarded("segment", [&] { showSegment(DetailSegment::todos); });
  });
  _segments.pack_start(_sessionSegment);
  _segments.pack_start(_todoSegment);
  pack_start(_segments, Gtk::PACK_SHRINK);

  _selectAll.get_style_context()->add_class(theme_class::textButton);
  _selectAll.set_name("detail-select-all");
  _selectAll.signal_clicked().connect([this] { runGuarded("select all", [&] { toggleSelectAll(); }); });
  _counter.set_name("detail-counter");
  _counter.get_style_context()->add_class(theme_class::hint);
  _selectionRow.pack_start(_selectAll, Gtk::PACK_SHRINK);
  _selectionRow.pack_end(_counter, Gtk::PACK_SHRINK);
  // With no_show_all, the row is skipped by show_all and stays hidden until _refresh shows it.
  _selectionRow.set_no_show_all(true);
  pack_start(_selectionRow, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  _scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroller.set_vexpand(true);
  _scroller.add(_rows);
  // Both value changes and range changes, such as added rows or a resized sheet, can bring the end
  // into view or change the top section.
  _scroller.get_vadjustment()->signal_value_changed().connect([this] { runGuarded("detail scroll", [&] { _onScrolled(); }); });
  _scroller.get_vadjustment()->signal_changed().connect([this] { runGuarded("detail scroll", [&] { _onScrolled(); }); });
  _pinned.set_name("detail-pinned-month");
  _pinned.set_xalign(0);
  _pinned.set_valign(Gtk::ALIGN_START);
  _pinned.set_hexpand(true);
  _pinned.set_size_request(-1, kHeaderHeight);
  _pinned.get_style_context()->add_class("background");
  addClasses(_pinned, {textStyleClass(TextStyleRole::labelLarge), warehouse_class::semiBold});
  _listLayer.add(_scroller);
  _listLayer.add_overlay(_pinned);
  // Pass-through lets clicks on the pinned label reach the row beneath it.
  _listLayer.set_overlay_pass_through(_pinned, true);
  pack_start(_listLayer, Gtk::PACK_EXPAND_WIDGET);

  _uncompleteButton.set_name("detail-uncomplete-selected");
  _uncompleteButton.get_style_context()->add_class(theme_class::outlinedButton);
  _uncompleteButton.set_image_from_icon_name("edit-undo-symbolic");
  _uncompleteButton.set_always_show_image(true);
  // The action runs as a detached coroutine, which checks _alive itself in case the sheet closes
  // meanwhile.
  _uncompleteButton.signal_clicked().connect([this] { detach(uncompleteSelected(), "mark selected not done"); });
  _deleteButton.set_name("detail-delete-selected");
  _deleteButton.get_style_context()->add_class("destructive-action");
  _deleteButton.get_style_context()->add_class(theme_class::filledButton);
  _deleteButton.set_image_from_icon_name("user-trash-symbolic");
  _deleteButton.set_always_show_image(true);
  _deleteButton.signal_clicked().connect([this] { detach(deleteSelected(), "delete selected"); });
  _actionsArea.pack_start(_uncompleteButton, Gtk::PACK_SHRINK);
  _actionsArea.pack_start(_deleteButton, Gtk::PACK_SHRINK);
  _actionsArea.set_margin_bottom(16);
  // Hidden until _refresh finds something selected.
  _actionsArea.set_no_show_all(true);
  pack_start(_actionsArea, Gtk::PACK_SHRINK);

  // Sets the first height before any overlay resize arrives.
  _applyHeight();
  // Each overlay resize reapplies the fraction from an idle callback, so the size request does not
  // change during the overlay's own allocation.
  _overlayResize = _context.modalLayers().overlay().signal_size_allocate().connect(
      [this, alive = std::weak_ptr<bool>(_alive)](Gtk::Allocation&) {
        // The weak pointer is checked both here and in the posted callback, because the sheet may
        // be destroyed in between.
        if (alive.lock()) {
          postToMainLoop(
              [this, alive] {
                if (alive.lock()) _applyHeight();
              },
              PostPriority::idle, "detail height");
        }
      });
  show_all();
  // Sets the header texts and builds the first batch of rows.
  _refresh();
}

HistoryDetailSheet::~HistoryDetailSheet() {
  *_alive = false;
  // Disconnecting here stops the overlay from calling into a destroyed sheet.
  _overlayResize.disconnect();
}

// Both an explicit close and a drag down to the minimum report true on the modal result.
void HistoryDetailSheet::close() { _result.finish(true); }

void HistoryDetailSheet::_applyHeight() {
  const int available = _context.modalLayers().overlay().get_allocated_height();
  // The height never goes below 120 px: for example, 400 px at 0.2 gives 80, which is raised to
  // 120.
  const int height = std::max(120, static_cast<int>(available * _fraction));
  int current = 0, unused = 0;
  get_size_request(unused, current);
  // The request is set only when it changes, so repeated overlay resizes do not queue needless
  // layouts.
  if (current != height) set_size_request(-1, height);
}

void HistoryDetailSheet::dragTo(double fraction) {
  // A drag past either limit holds at that limit.
  _fraction = std::clamp(fraction, kMinFraction, kMaxFraction);
  _applyHeight();
}

void HistoryDetailSheet::endDrag() {
  if (_fraction <= kMinFraction) close();
}

void HistoryDetailSheet::showSegment(DetailSegment segment) {
  _selection.show(segment);
  _refresh();
}

void HistoryDetailSheet::enterSelection() {
  _selection.enter();
  _refresh();
}

void HistoryDetailSheet::exitSelection() {
  _selection.exit();
  _refresh();
}

void HistoryDetailSheet::toggle(const std::string& id) {
  _selection.toggle(id);
  _refresh();
}

void HistoryDetailSheet::toggleSelectAll() {
  // Does nothing for an empty segment, matching the disabled select-all button.
  if (!_selection.canSelectAll()) return;
  _selection.toggleAll();
  _refresh();
}

Task<void> HistoryDetailSheet::deleteSelected() {
  // Copied before any await; `this` is used after a suspension only while the flag is still true.
  const auto alive = _alive;
  // Taken from the shown segment's ordered set, so the ids come out sorted.
  const std::vector<std::string> ids(_selection.selected().begin(), _selection.selected().end());
  if (ids.empty()) co_return;
  const bool sessions = _selection.segment() == DetailSegment::sessions;
  const int k = static_cast<int>(ids.size());
  const std::string question = sessions ? _strings->confirmDeleteSelectedMsg(k) : _strings->confirmDeleteTasksMsg(k);
  auto asking = _actions.confirm(question, std::nullopt);
  const bool yes = co_await std::move(asking);
  // A refusal, or a sheet closed while the question was shown, ends here without deleting
  // anything.
  if (!yes || !*alive) co_return;
  try {
    if (sessions) {
      co_await _actions.deleteSessions(ids);
    } else {
      co_await _actions.deleteTodos(ids);
    }
  } catch (...) {
    // A failed delete is logged, and the sheet stays open with its lists unchanged.
    debugLog("Deleting the selected records failed: " + describeCurrentException());
    co_return;
  }
  // On success the sheet closes instead of updating its lists.
  if (*alive) close();
}

Task<void> HistoryDetailSheet::uncompleteSelected() {
  const auto alive = _alive;
  // Sessions cannot be marked not done; _refresh also hides this button in the session segment.
  if (_selection.segment() != DetailSegment::todos) co_return;
  const std::vector<std::string> ids(_selection.selected().begin(), _selection.selected().end());
  if (ids.empty()) co_return;
  auto asking = _actions.confirm(_strings->confirmUncompleteTasksMsg(static_cast<int>(ids.size())), _strings->confirm());
  const bool yes = co_await std::move(asking);
  if (!yes || !*alive) co_return;
  try {
    co_await _actions.uncompleteTodos(ids);
  } catch (...) {
    debugLog("Marking the selected todos not done failed: " + describeCurrentException());
    co_return;
  }
  if (!*alive) co_return;
  std::erase_if(_todos, [&](const TaskRow& t) { return std::find(ids.begin(), ids.end(), t.id) != ids.end(); });
  // Passing true ends selection mode once nothing is left selected in the shown segment.
  _selection.removeTodos(ids, true);
  _refresh();
}

Task<void> HistoryDetailSheet::uncompleteOne(std::string id) {
  const auto alive = _alive;
  try {
    co_await _actions.uncompleteTodo(id);
  } catch (...) {
    debugLog("Marking the todo not done failed: " + describeCurrentException());
    co_return;
  }
  if (!*alive) co_return;
  std::erase_if(_todos, [&](const TaskRow& t) { return t.id == id; });
  // The badge exists only outside selection mode, so there is no selection mode to end here.
  _selection.removeTodos({id}, false);
  _refresh();
}

Task<void> HistoryDetailSheet::showPomodoroDetail(std::string sessionId) {
  const auto alive = _alive;
  // The id comes from a row built earlier; if the session is no longer in the list, nothing is
  // shown.
  auto it = std::find_if(_sessions.begin(), _sessions.end(), [&](const auto& s) { return s.id == sessionId; });
  if (it == _sessions.end()) co_return;
  std::vector<TaskRow> todos;
  if (auto found = _lookups.todosBySession.find(sessionId); found != _lookups.todosBySession.end())
    todos = found->second;
  // The editor starts from the note as the sheet holds it when asked.
  // Named std::functions: temporaries in a co_await's arguments are destroyed twice by this compiler.
  std::function<Task<std::optional<std::string>>()> editNote = [this, alive, sessionId]() {
    // The dialog may call this after the sheet is gone, so the flag is checked first.
    if (!*alive) return noNoteSaved();
    auto it = std::find_if(_sessions.begin(), _sessions.end(), [&](const auto& s) { return s.id == sessionId; });
    if (it == _sessions.end()) return noNoteSaved();
    return _actions.editNote(*it);
  };
  std::function<void(std::string)> onNoteChanged = [this, alive, sessionId](std::string note) {
    if (!*alive) return;
    for (auto& session : _sessions) {
      // The session is replaced by a copy carrying the new note, so the row title and any later
      // edit both see it.
      if (session.id == sessionId) session = session.copyWith(std::optional<std::string>(note));
    }
    _refresh();
  };
  auto shown = showPomodoroDetailDialog(_context.dialogs(), _strings, _clock.use12Hour, *it, std::move(todos), std::move(editNote),
                                        std::move(onNoteChanged));
  co_await std::move(shown);
}

void HistoryDetailSheet::_refresh() {
  // Setting the toggles fires their toggled signals; the flag tells those handlers to ignore them.
  _syncing = true;
  const bool sessions = _selection.segment() == DetailSegment::sessions;
  _sessionSegment.set_active(sessions);
  _todoSegment.set_active(!sessions);
  _syncing = false;
  _sessionSegmentLabel.set_text(std::string(_zh ? "番茄" : "Tomatoes") + " (" + std::to_string(_sessions.size()) + ")");
  _todoSegmentLabel.set_text(std::string(_zh ? "土豆" : "Todos") + " (" + std::to_string(_todos.size()) + ")");
  _selectButton.set_label(_selection.selecting() ? (_zh ? "取消" : "Done") : (_zh ? "选择" : "Select"));
  _selectionRow.set_visible(_selection.selecting());
  _selectAll.set_label(_zh ? "全选" : "Select all");
  _selectAll.set_image_from_icon_name(_selection.allSelected() ? "checkbox-checked-symbolic" : "checkbox-symbolic");
  _selectAll.set_always_show_image(true);
  _selectAll.set_sensitive(_selection.canSelectAll());
  const size_t k = _selection.selected().size();
  // Shows the shown segment's selection against its size, for example "2 / 5".
  _counter.set_text(std::to_string(k) + " / " + std::to_string(_selection.visibleIds().size()));
  // The children are shown one by one because no_show_all kept show_all from reaching them.
  for (Gtk::Widget* child : _selectionRow.get_children()) child->show();
  const bool actions = _selection.selecting() && k > 0;
  _actionsArea.set_visible(actions);
  _uncompleteButton.set_visible(actions && !sessions);
  _deleteButton.set_visible(actions);
  const std::string n = std::to_string(k);
  _uncompleteButton.set_label(_zh ? "取消完成 " + n + " 个" : "Mark " + n + " as not done");
  _deleteButton.set_label(_zh ? "删除选中的 " + n + " 个" : "Delete " + n + " selected");
  // Each refresh rebuilds the list, so ticks and row styles always follow the current selection.
  _rebuildList();
}

Color HistoryDetailSheet::_primary() { return primaryColorOf(*this); }

void HistoryDetailSheet::_rebuildList() {
  discardChildren(_rows);
  _headers.clear();
  _pendingRows.clear();
  _nextRow = 0;
  _builtRows = 0;
  _endBuilt = false;
  const bool sessions = _selection.segment() == DetailSegment::sessions;
  const auto addHeader = [this](Instant month) {
    // Headers are queued like rows, so each one is built just before its section.
    _pendingRows.push_back([this, month] {
      const std::string text = formatDateSkeleton(_strings->localeName(), "yMMMM", localDateOf(month));
      Gtk::Label& header = makeLabel(text, {textStyleClass(TextStyleRole::labelLarge), warehouse_class::semiBold});
      header.set_xalign(0);
      header.set_size_request(-1, kHeaderHeight);
      _rows.pack_start(header, Gtk::PACK_SHRINK);
      // Each header is kept with its text for the pinned label's lookup.
      _headers.emplace_back(&header, text);
    });
  };
  // An empty segment gets a message instead of rows; the queue stays empty, so the first append
  // adds only the end spacer.
  if (sessions ? _sessions.empty() : _todos.empty()) {
    Gtk::Label& empty = makeLabel(sessions ? (_zh ? "暂无番茄记录" : "No pomodoro records yet")
                                           : (_zh ? "暂无土豆记录" : "No todo records yet"),
                                  {theme_class::hint});
    empty.set_name("detail-empty");
    empty.set_margin_top(48);
    _rows.pack_start(empty, Gtk::PACK_SHRINK);
  } else if (sessions) {
    for (auto& section : groupByMonth<PomodoroSession>(_sessions, [](const PomodoroSession& s) { return s.startedAt; })) {
      addHeader(section.month);
      for (auto& session : section.items) {
        // Each closure owns its copy of the record, since the sections are temporaries of this
        // loop.
        _pendingRows.push_back([this, session = std::move(session)] { _rows.pack_start(_sessionRow(session), Gtk::PACK_SHRINK); });
      }
    }
  } else {
    for (auto& section : groupByMonth<TaskRow>(_todos, todoListTime)) {
      addHeader(section.month);
      for (auto& todo : section.items) {
        _pendingRows.push_back([this, todo = std::move(todo)] { _rows.pack_start(_todoRow(todo), Gtk::PACK_SHRINK); });
      }
    }
  }
  // Only the first batch is built now; the rest waits for scrolling.
  _appendRows(kRowBatch);
}

void HistoryDetailSheet::_appendRows(size_t count) {
  // Once the end spacer is placed, further appends do nothing until the next rebuild.
  if (_endBuilt) return;
  for (size_t built = 0; built < count && _nextRow < _pendingRows.size(); ++built, ++_builtRows) {
    _pendingRows[_nextRow++]();
  }
  // When the queue is drained, its closures are dropped and a 12 px spacer closes the list.
  if (_nextRow >= _pendingRows.size()) {
    auto* end = Gtk::make_managed<Gtk::Box>();
    end->set_size_request(-1, 12);
    _rows.pack_start(*end, Gtk::PACK_SHRINK);
    _pendingRows.clear();
    _nextRow = 0;
    _endBuilt = true;
  }
  // New rows are shown, then the pinned header is checked again because positions may have moved.
  _rows.show_all();
  _updatePinnedHeader();
}

void HistoryDetailSheet::_onScrolled() {
  // Rows are made as the list nears its end.
  auto adjustment = _scroller.get_vadjustment();
  // Near the end means within two page heights of it: with a 300 px page, a value of 400 and an
  // upper of 1000 qualify, since 400 + 600 ≥ 1000.
  const bool nearEnd = adjustment->get_value() + 2 * adjustment->get_page_size() >= adjustment->get_upper();
  // The queued flag allows only one pending append at a time, even though both adjustment signals
  // fire as rows arrive.
  if (nearEnd && !_endBuilt && !_appendQueued) {
    // Not inside the layout that moved the adjustment.
    _appendQueued = true;
    postToMainLoop(
        [this, alive = std::weak_ptr<bool>(_alive)] {
          if (!alive.lock()) return;
          _appendQueued = false;
          _appendRows(kRowBatch);
        },
        PostPriority::idle, "detail rows");
  }
  _updatePinnedHeader();
}

void HistoryDetailSheet::_updatePinnedHeader() {
  // The header of the section at the top of the view; replaced only when its text changes.
  const double top = _scroller.get_vadjustment()->get_value();
  std::string text;
  // Headers are in list order. The last one whose top is at or above the view's top is used, and
  // the first header is used while none is above yet.
  for (const auto& [widget, headerText] : _headers) {
    const auto allocation = widget->get_allocation();
    if (text.empty() || allocation.get_y() <= top) text = headerText;
    // The loop stops at the first header below the top, since later ones are lower still.
    if (allocation.get_y() > top) break;
  }
  // Hidden when there are no headers, as in an empty segment.
  _pinned.set_visible(!text.empty());
  if (text != _pinned.get_text()) {
    _pinned.set_text(text);
    ++_pinnedReplacements;
  }
}

Gtk::Widget& HistoryDetailSheet::_sessionRow(const PomodoroSession& session) {
  Gtk::Button& button = rowButton();
  button.set_name("session-row-" + session.id);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  // The selection is read when the row is built; a toggle calls _refresh, which rebuilds the row.
  const bool selected = _selection.isSelected(session.id);
  if (_selection.selecting()) {
    row->pack_start(checkBox(selected), Gtk::PACK_SHRINK);
  } else {
    row->pack_start(*Gtk::make_managed<TomatoIcon>(18), Gtk::PACK_SHRINK);
  }
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  Gtk::Label& title = rowLabel({textStyleClass(TextStyleRole::bodyMedium)});
  title.set_text(sessionRowTitle(*_strings, session));
  Gtk::Label& subtitle = rowLabel({theme_class::hint, textStyleClass(TextStyleRole::bodySmall)});
  std::vector<TitleRun> runs = {{sessionRowTime(session, _clock), false}};
  if (auto it = _lookups.todosBySession.find(session.id); it != _lookups.todosBySession.end()) {
    runs.push_back({"  ↳ ", false});
    for (auto& run : potatoNameRuns(it->second)) runs.push_back(std::move(run));
  }
  setRuns(subtitle, runs, _primary());
  texts->pack_start(title, Gtk::PACK_SHRINK);
  texts->pack_start(subtitle, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  button.add(*row);
  if (selected) button.get_style_context()->add_class(warehouse_class::selectedRow);
  const std::string id = session.id;
  // The selection mode is read at tap time: a tap toggles the row while selecting and opens the
  // pomodoro dialog otherwise.
  button.signal_clicked().connect([this, id] {
    if (_selection.selecting()) {
      runGuarded("toggle", [&] { toggle(id); });
    } else {
      detach(showPomodoroDetail(id), "pomodoro detail");
    }
  });
  return button;
}

Gtk::Widget& HistoryDetailSheet::_todoRow(const TaskRow& todo) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_name("todo-row-" + todo.id);
  const bool selected = _selection.isSelected(todo.id);
  const bool sub = todo.parentId.has_value();
  const std::string id = todo.id;
  if (_selection.selecting()) {
    row->pack_start(checkBox(selected), Gtk::PACK_SHRINK);
  } else {
    auto* badge = Gtk::make_managed<Gtk::Button>();
    badge->set_name("todo-badge-" + todo.id);
    badge->set_relief(Gtk::RELIEF_NONE);
    // The badge holds only a drawing, so it gets an accessible name and a tooltip.
    badge->get_accessible()->set_name(_zh ? "取消完成" : "Mark as not done");
    badge->set_tooltip_text(_zh ? "取消完成" : "Mark as not done");
    badge->add(*Gtk::make_managed<DoneBadge>(sub ? 18 : 22, sub ? 11 : 14, sub ? 20 : 24, _primary()));
    badge->signal_clicked().connect([this, id] { detach(uncompleteOne(id), "mark not done"); });
    row->pack_start(*badge, Gtk::PACK_SHRINK);
  }
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  Gtk::Label& title = rowLabel({textStyleClass(TextStyleRole::bodyMedium)});
  setRuns(title, todoTitleRuns(todo), _primary());
  Gtk::Label& subtitle = rowLabel({theme_class::hint, textStyleClass(TextStyleRole::bodySmall)});
  std::vector<TitleRun> runs = {{todo.completedAt ? clockText(*todo.completedAt, _clock) : "—", false}};
  if (sub) {
    if (auto it = _lookups.parents.find(*todo.parentId); it != _lookups.parents.end()) {
      runs.push_back({"  ↳ ", false});
      for (auto& run : tagPrefixedTitleRuns(TaskRepository::decodeTags(it->second.tags), it->second.title))
        runs.push_back(std::move(run));
    } else {
      runs.push_back({"  ↳", false});
    }
  }
  setRuns(subtitle, runs, _primary());
  texts->pack_start(title, Gtk::PACK_SHRINK);
  texts->pack_start(subtitle, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  // The row itself only toggles in selection mode.
  Gtk::Button& button = rowButton();
  button.set_name("todo-row-button-" + todo.id);
  button.add(*row);
  if (selected) button.get_style_context()->add_class(warehouse_class::selectedRow);
  button.signal_clicked().connect([this, id] {
    if (_selection.selecting()) runGuarded("toggle", [&] { toggle(id); });
  });
  return button;
}

}  // namespace kelvara
