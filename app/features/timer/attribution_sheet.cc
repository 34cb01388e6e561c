#include "app/features/timer/attribution_sheet.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/modelbutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/base/utf8_text.h"
#include "app/core/app_theme.h"
#include "app/core/painted_icon.h"
#include "app/core/tag_field/tag_autocomplete_field.h"
#include "app/core/theme_css.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/sheet_host.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/features/timer/attribution_composer.h"
#include "app/features/timer/attribution_model.h"
#include "app/features/timer/attribution_style.h"
#include "app/features/timer/attribution_texts.h"
#include "app/features/timer/timer_providers.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {

namespace {

// How long an error or the "select something first" message stays in the message bar.
constexpr auto kMessageDuration = std::chrono::seconds(4);
// The scroller grows with its content up to this many pixels and scrolls past that.
constexpr int kListMaxHeight = 240;
// Rows made at first and added each time the list is scrolled near its last made row: the list
// shows a few rows at a time, however many todos there are.
constexpr size_t kRowBatch = 40;

// The completion circle: ringed in the hint colour, or filled with the primary colour and a
// white check mark when done.
class CheckCircle final : public Gtk::DrawingArea {
 public:
  // `size` is the circle's diameter in pixels and also its size request; `_done` is fixed for the
  // widget's life, so a change of state needs a new circle.
  CheckCircle(bool done, double size) : _done(done), _size(size) {
    set_size_request(static_cast<int>(size), static_cast<int>(size));
    set_valign(Gtk::ALIGN_CENTER);
    styleAttribution(*this, {});
  }

 protected:
  // The circle is centred in the allocation, and its radius is half the size minus 1.5 so the
  // stroke stays inside. For size 22, r is 9.5 and the check runs from (cx−4.3, cy) down to
  // (cx−0.95, cy+3.3) and up to (cx+4.75, cy−3.3). The fallback colours apply when the theme
  // defines no `kv_primary` or `kv_hint`.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    const double r = _size / 2 - 1.5;
    Gdk::RGBA primary, hint;
    if (!get_style_context()->lookup_color("kv_primary", primary)) primary.set("#1E88E5");
    if (!get_style_context()->lookup_color("kv_hint", hint)) hint.set("#888888");
    cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
    if (_done) {
      cr->set_source_rgb(primary.get_red(), primary.get_green(), primary.get_blue());
      cr->fill();
      cr->set_source_rgb(1, 1, 1);
      cr->set_line_width(2);
      cr->move_to(w / 2 - r * 0.45, h / 2);
      cr->line_to(w / 2 - r * 0.1, h / 2 + r * 0.35);
      cr->line_to(w / 2 + r * 0.5, h / 2 - r * 0.35);
      cr->stroke();
    } else {
      cr->set_source_rgb(hint.get_red(), hint.get_green(), hint.get_blue());
      cr->set_line_width(1.6);
      cr->stroke();
    }
    return true;
  }

 private:
  bool _done;
  double _size;
};

// What a row shows. A new list keeps the row made for the same look.
struct RowLook {
  // `_placeRows` uses this key to find the old row, and focus restoring in `_rebuild` matches
  // widget names built the same way.
  std::string name;  // the row's widget name: one per row
  std::optional<AttributionRow> todo;
  bool selected = false, marked = false, flat = false, lineThrough = false, open = false;
  std::optional<TaskRow> parent;
  std::string label;
  // Any field that differs, however small, makes `_placeRows` make the row again instead of
  // keeping it.
  bool operator==(const RowLook&) const = default;
};

// One row of the list; a tap runs `onActivate`.
struct SheetRow : Gtk::ListBoxRow {
  // Run by the list's `row_activated` handler; an empty function makes the tap do nothing.
  std::function<void()> onActivate;
  RowLook look;
};

// A todo row: circle or block icon, tagged title and subtitle, sub-todo count, menu.
struct TodoRow final : SheetRow {
  Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button circleButton;
  // Held by pointer because the circle takes its done state and size at construction, which are
  // known only once the row is being filled.
  std::unique_ptr<CheckCircle> circle;
  Gtk::Image blockIcon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title;
  Gtk::Label subtitle;
  Gtk::Button children;
  Gtk::Box childrenBox{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Label count;
  Gtk::Image chevron;
  Gtk::Popover popover;
  Gtk::Box menuBox{Gtk::ORIENTATION_VERTICAL};
  Gtk::ModelButton edit;
  Gtk::ModelButton addSub;
  Gtk::MenuButton menu;
};

// A section header: a chevron turning a quarter while open, then the label.
struct HeaderRow final : SheetRow {
  Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image chevron;
  Gtk::Label label;
};

}  // namespace

class AttributionSheet final : public Gtk::Box {
 public:
  AttributionSheet(ScreenContext& context, std::string sessionId, std::optional<AttributionDraft> draft,
                   ModalResult<AttributionResult> result);
  ~AttributionSheet() override;

  // Escape asks the discard question; a click on the backdrop does nothing.
  void onCloseRequest();

 private:
  // A snapshot of the provider state: `open` is the active tasks, `all` is filled only once the
  // full task list has loaded, and `activeTaskId` is the timer's.
  struct Lists {
    std::vector<TaskRow> open;
    std::optional<std::vector<TaskRow>> all;
    std::optional<std::string> activeTaskId;
  };
  // A row to show: its look, and how it is made when no row of that look is there.
  struct Planned {
    RowLook look;
    // Called only when `_placeRows` finds no kept row with an equal look.
    std::function<std::unique_ptr<SheetRow>()> make;
  };
  Lists _lists() const;
  void _scheduleRebuild();
  void _rebuild();
  void _placeRows(std::vector<Planned> plan);
  void _moreRowsNear(Gtk::Widget* row);
  std::unique_ptr<SheetRow> _makeTodoRow(const AttributionRow& row, bool flat, bool showLineThrough,
                                         const std::optional<TaskRow>& subtitleParent);
  std::unique_ptr<SheetRow> _makeNotLinkedRow();
  std::unique_ptr<SheetRow> _makeHeader(const std::string& name, const std::string& label, bool open,
                                        std::function<void()> onTap);
  void _setActing(bool acting);
  void _showError(const std::exception_ptr& error);
  void _openAddField();
  void _closeAddField();
  void _leave(AttributionResult result);
  // The rows and the focusable widgets inside them.
  std::vector<Gtk::Widget*> _focusables();

  Task<void> _loadSessionWindow(std::shared_ptr<bool> alive);
  Task<void> _confirmAndRest(std::shared_ptr<bool> alive);
  Task<void> _confirmDismiss(std::shared_ptr<bool> alive);
  Task<void> _addTask(std::shared_ptr<bool> alive, std::string text);

  ScreenContext& _context;
  ProviderContainer& _container;
  std::string _sessionId;
  ModalResult<AttributionResult> _result;
  AttributionTexts _texts;
  AttributionModel _model;
  // While set, harvest and abandon are disabled, `_leave` is ignored and the discard question is
  // not asked.
  bool _acting = false;   // a commit or an abandon is running
  bool _asking = false;   // the discard question is open
  // Kept on the sheet, not the field, so a field reopened during an add still shows busy.
  bool _addBusy = false;
  bool _rebuildScheduled = false;
  // Raised by `_moreRowsNear`. `_rowCount` counts every row the model gives, including those past
  // the limit, so `_rowCount > _rowLimit` means rows are still unmade.
  size_t _rowLimit = kRowBatch;  // rows made, at most
  size_t _rowCount = 0;          // rows the list has

  Gtk::Label _title;
  Gtk::Label _prompt;
  std::unique_ptr<AttributionComposer> _composer;
  Gtk::ScrolledWindow _scroller;
  Gtk::Box _listBox{Gtk::ORIENTATION_VERTICAL};
  Gtk::ListBox _list;
  // The sheet owns the rows; the list only shows them, so each removal from `_rows` must also take
  // the row out of `_list`.
  std::deque<std::unique_ptr<SheetRow>> _rows;
  Gtk::Box _footer{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button _newTodo;
  std::unique_ptr<AttributionAddTaskField> _addField;
  Gtk::Button _abandon;
  Gtk::Button _harvest;
  Gtk::Box _harvestContent{Gtk::ORIENTATION_HORIZONTAL, 8};
  TomatoIcon _tomato{18};
  Gtk::Label _harvestLabel;
  std::vector<Subscription> _watches;
  // Coroutines hold a copy and posted callbacks a weak pointer; once the destructor sets it false
  // or frees it, they return without touching `this`.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

AttributionSheet::AttributionSheet(ScreenContext& context, std::string sessionId,
                                   std::optional<AttributionDraft> draft, ModalResult<AttributionResult> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _context(context),
      _container(context.container()),
      _sessionId(std::move(sessionId)),
      _result(std::move(result)),
      _texts(attributionTexts(*_container.read(stringsProvider))) {
  set_name("attribution-sheet");
  styleAttribution(*this, {"kv-attribution-sheet"});
  const Lists lists = _lists();
  // A draft restores an earlier model state, and its remarks go to the composer below; without
  // one, the model starts from the timer's active task and the full list.
  _model = draft ? AttributionModel::fromDraft(*draft) : AttributionModel::initial(lists.activeTaskId, lists.all);

  _title.set_text(_texts.title);
  _title.set_xalign(0);
  _title.set_line_wrap(true);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleLarge));
  styleAttribution(_title, {"kv-attribution-title"});
  _prompt.set_text(_texts.prompt);
  _prompt.set_xalign(0);
  _prompt.set_line_wrap(true);
  _prompt.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
  styleAttribution(_prompt, {"kv-attribution-hint"});

  const std::string close = _container.read(stringsProvider)->close();
  _composer = std::make_unique<AttributionComposer>(
      context, draft ? draft->remarks : std::map<std::string, std::string>{},
      AttributionComposer::Texts{_texts.composerHint, _texts.noteHint, close}, [this](std::string id) {
        // The composer reports an id through this callback, and that id's selection is toggled
        // like a row tap.
        _model.toggleSelected(id, _lists().all);
        _scheduleRebuild();
      });
  styleAttribution(*_composer, {});

  // The list selects nothing itself: a selected row gets the `kv-attribution-selected` class from
  // the model's state when it is made.
  _list.set_selection_mode(Gtk::SELECTION_NONE);
  _list.set_activate_on_single_click(true);
  _list.set_name("attribution-list");
  // Rows are `SheetRow` subclasses, so the tap is forwarded to the row's own `onActivate`; any
  // other row type is ignored.
  _list.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    runGuarded("attribution row", [&] {
      if (auto* sheetRow = dynamic_cast<SheetRow*>(row); sheetRow && sheetRow->onActivate) sheetRow->onActivate();
    });
  });
  _newTodo.set_name("attribution-new-todo");
  _newTodo.set_relief(Gtk::RELIEF_NONE);
  _newTodo.get_style_context()->add_class(theme_class::textButton);
  _newTodo.set_label(_texts.newTodo);
  auto* plus = Gtk::manage(new Gtk::Image());
  plus->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  _newTodo.set_image(*plus);
  _newTodo.set_always_show_image(true);
  _newTodo.set_halign(Gtk::ALIGN_START);
  _newTodo.signal_clicked().connect([this] { runGuarded("attribution new todo", [&] { _openAddField(); }); });
  _footer.pack_start(_newTodo, Gtk::PACK_SHRINK);
  _listBox.pack_start(_list, Gtk::PACK_SHRINK);
  _listBox.pack_start(_footer, Gtk::PACK_SHRINK);
  // No horizontal scrolling; the natural height is passed up until it reaches `kListMaxHeight`.
  _scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroller.set_propagate_natural_height(true);
  _scroller.set_max_content_height(kListMaxHeight);
  _scroller.set_name("attribution-scroller");
  _scroller.add(_listBox);
  // More rows are made as the list is scrolled, or the keyboard goes, near the last made one.
  _scroller.get_vadjustment()->signal_value_changed().connect([this] { _moreRowsNear(nullptr); });
  _list.signal_set_focus_child().connect([this](Gtk::Widget* row) { _moreRowsNear(row); });

  _abandon.set_name("attribution-abandon");
  _abandon.set_label(_texts.abandon);
  auto* cancel = Gtk::manage(new Gtk::Image());
  cancel->set_from_icon_name("process-stop-symbolic", Gtk::ICON_SIZE_BUTTON);
  _abandon.set_image(*cancel);
  _abandon.set_always_show_image(true);
  _abandon.get_style_context()->add_class(theme_class::outlinedButton);
  styleAttribution(_abandon, {"kv-attribution-abandon"});
  _abandon.signal_clicked().connect([this] {
    runGuarded("attribution abandon", [&] { detach(_confirmDismiss(_alive), "attribution abandon"); });
  });
  _harvest.set_name("attribution-harvest");
  _harvestLabel.set_text(_texts.harvest);
  _harvestContent.set_halign(Gtk::ALIGN_CENTER);
  _harvestContent.pack_start(_tomato, Gtk::PACK_SHRINK);
  _harvestContent.pack_start(_harvestLabel, Gtk::PACK_SHRINK);
  _harvest.add(_harvestContent);
  _harvest.get_style_context()->add_class(theme_class::filledButton);
  _harvest.get_style_context()->add_class("suggested-action");
  _harvest.signal_clicked().connect([this] {
    runGuarded("attribution harvest", [&] { detach(_confirmAndRest(_alive), "attribution harvest"); });
  });

  pack_start(_title, Gtk::PACK_SHRINK);
  pack_start(_prompt, Gtk::PACK_SHRINK);
  pack_start(*_composer, Gtk::PACK_SHRINK);
  pack_start(_scroller, Gtk::PACK_SHRINK);
  pack_start(_abandon, Gtk::PACK_SHRINK);
  pack_start(_harvest, Gtk::PACK_SHRINK);
  show_all();

  // Any change of the active tasks, the full list or the timer's active task id schedules a
  // rebuild; `select` keeps other timer changes, such as ticks of its state, from doing so.
  auto rebuild = [this](const auto&) { _scheduleRebuild(); };
  _watches.push_back(_container.listen(activeTasksProvider, rebuild));
  _watches.push_back(_container.listen(taskListProvider, rebuild));
  _watches.push_back(_container.listen(
      timerProvider.select([](const TimerState& state) { return state.activeTaskId; }), rebuild));
  // Built at once, not deferred, so the rows exist before the sheet is mapped and the focus
  // callback below finds a first row.
  _rebuild();
  // The keyboard starts on the first row, not in a note: chips there at opening take no focus.
  signal_map().connect([this] {
    postToMainLoop(
        [alive = std::weak_ptr<bool>(_alive), this] {
          if (alive.lock() && !_rows.empty()) _rows.front()->grab_focus();
        },
        PostPriority::idle, "attribution focus");
  });
  // The session's start and end reach the model later; until then, rows that depend on that window
  // are absent.
  detach(_loadSessionWindow(_alive), "attribution session window");
}

// Cleared first so pending coroutines and posted callbacks stop at their next check, then the
// watches go so no provider change schedules a rebuild.
AttributionSheet::~AttributionSheet() {
  *_alive = false;
  _watches.clear();
  // The rows are taken out of the list before the deque frees them.
  for (auto& row : _rows) _list.remove(*row);
}

AttributionSheet::Lists AttributionSheet::_lists() const {
  Lists lists;
  lists.open = _container.read(activeTasksProvider);
  const auto& all = _container.read(taskListProvider);
  // Left empty while the task list has not loaded, and the model then works from the open tasks
  // alone.
  if (all.hasValue()) lists.all = *all.value();
  lists.activeTaskId = _container.read(timerProvider).activeTaskId;
  return lists;
}

void AttributionSheet::_scheduleRebuild() {
  // Later, from the main loop: a tap's handler must not destroy the row it runs in.
  if (_rebuildScheduled) return;
  // Set until the posted callback runs, so any number of calls before then cause one rebuild.
  _rebuildScheduled = true;
  postToMainLoop(
      [alive = std::weak_ptr<bool>(_alive), this] {
        if (!alive.lock()) return;
        // Reset before rebuilding so a rebuild can itself schedule another, as `_moreRowsNear`
        // may.
        _rebuildScheduled = false;
        _rebuild();
      },
      PostPriority::idle, "attribution rebuild");
}

// Reads the providers, asks the model for the sections, plans every row in list order, then hands
// the plan to `_placeRows` and gives the composer the current selection.
void AttributionSheet::_rebuild() {
  const Lists lists = _lists();
  // A row that had the keyboard focus hands it to its successor, so the focus does not jump
  // elsewhere in the sheet on every tap.
  std::string focusedRow;
  auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
  // The name saved is that of the focused widget itself, such as a row's circle button, so the
  // same control regains focus after the rows are reused or remade.
  if (Gtk::Widget* focus = toplevel ? toplevel->get_focus() : nullptr) {
    for (auto& row : _rows)
      if (focus == row.get() || focus->is_ancestor(*row)) focusedRow = focus->get_name();
  }
  const DateTime now = DateTime::localFromInstant(_container.read(clockProvider)->now());
  const AttributionRows rows = _model.rows({lists.open, lists.all, lists.activeTaskId, now});
  // The rows in list order, up to the limit; the others are counted.
  std::vector<Planned> plan;
  _rowCount = 0;
  auto add = [&](RowLook look, std::function<std::unique_ptr<SheetRow>()> make) {
    // With a limit of 40 and 100 rows, the first 40 are planned and all 100 are counted, which
    // leaves `_moreRowsNear` something to add.
    if (_rowCount++ < _rowLimit) plan.push_back({std::move(look), std::move(make)});
  };
  auto todoLook = [this](const AttributionRow& row, bool flat, bool lineThrough, std::optional<TaskRow> parent) {
    RowLook look{"attribution-row-" + row.task.id, row};
    look.selected = _model.isSelected(row.task.id);
    look.marked = _model.isMarked(row.task.id);
    look.flat = flat;
    look.lineThrough = lineThrough;
    look.parent = std::move(parent);
    return look;
  };
  auto addTodo = [&](const AttributionRow& row, bool flat, bool lineThrough, std::optional<TaskRow> parent) {
    // Past the limit, the look and the factory are not even built, and the row is only counted.
    if (_rowCount >= _rowLimit) {
      ++_rowCount;
      return;
    }
    add(todoLook(row, flat, lineThrough, parent), [this, row, flat, lineThrough, parent] {
      return _makeTodoRow(row, flat, lineThrough, parent);
    });
  };
  // The "not linked" row always comes first and always counts against the limit.
  RowLook notLinked{"attribution-not-linked"};
  notLinked.selected = _model.notLinked();
  add(notLinked, [this] { return _makeNotLinkedRow(); });
  for (const auto& row : rows.current) addTodo(row, false, true, std::nullopt);
  auto addHeader = [&](const std::string& name, const std::string& label, bool open, std::function<void()> onTap) {
    RowLook look{name};
    look.label = label;
    look.open = open;
    add(look, [this, name, label, open, onTap] { return _makeHeader(name, label, open, onTap); });
  };
  // The completed section shows only when the model returns completed rows; its header shows the
  // count even while the section is closed.
  if (!rows.completed.empty()) {
    addHeader("attribution-completed-header", _texts.completedHeader(static_cast<int>(rows.completed.size())),
              rows.completedOpen, [this] { _model.toggleCompletedExpanded(); });
    if (rows.completedOpen) {
      std::unordered_map<std::string, const TaskRow*> byId;
      if (lists.all)
        for (const auto& task : *lists.all) byId.emplace(task.id, &task);
      for (const auto& row : rows.completed) {
        std::optional<TaskRow> parent;
        if (row.task.parentId)
          if (auto found = byId.find(*row.task.parentId); found != byId.end()) parent = *found->second;
        addTodo(row, true, false, parent);
      }
    }
  }
  // The later section is like the completed one, but with indentation, line-through and no parent
  // subtitles.
  if (!rows.later.empty()) {
    addHeader("attribution-future-header", _texts.futureHeader(static_cast<int>(rows.later.size())), rows.laterOpen,
              [this] { _model.toggleFutureExpanded(); });
    if (rows.laterOpen)
      for (const auto& row : rows.later) addTodo(row, false, true, std::nullopt);
  }
  _placeRows(std::move(plan));
  _composer->setTasks(_model.selectedTasks(lists.open, lists.all), _model.selected());
  // When no widget of that name exists anymore, focus stays wherever GTK left it.
  if (!focusedRow.empty())
    for (auto* widget : _focusables())
      if (widget->get_name() == focusedRow) widget->grab_focus();
}

// Rows whose look stayed are kept where they are; the others are made and go in at their places.
void AttributionSheet::_placeRows(std::vector<Planned> plan) {
  // The index each old row's name had. If the plan repeats a name, the first match moves the row
  // out and the null check below makes the others new rows.
  std::unordered_map<std::string, size_t> before;
  for (size_t i = 0; i < _rows.size(); ++i) before.emplace(_rows[i]->look.name, i);
  std::deque<std::unique_ptr<SheetRow>> next;
  std::vector<bool> made;
  std::optional<size_t> last;
  bool inOrder = true;
  for (Planned& planned : plan) {
    auto found = before.find(planned.look.name);
    if (found != before.end() && _rows[found->second] && _rows[found->second]->look == planned.look) {
      // The kept rows must come in their old order to stay in place: old rows A, B, C kept as C, A
      // give indices 2 then 0, so every kept row is taken out and reinserted.
      if (last && found->second < *last) inOrder = false;
      last = found->second;
      next.push_back(std::move(_rows[found->second]));
      made.push_back(false);
    } else {
      next.push_back(planned.make());
      next.back()->look = std::move(planned.look);
      made.push_back(true);
    }
  }
  // What is left in `_rows` was not kept (kept rows were moved out and are null), so it leaves the
  // list here and is freed when `_rows` is replaced.
  for (auto& gone : _rows)
    if (gone) _list.remove(*gone);
  if (!inOrder) {
    for (size_t i = 0; i < next.size(); ++i)
      if (!made[i]) _list.remove(*next[i]);
    made.assign(next.size(), true);
  }
  // In hidden, shown once all are in, as the todo list's rows: a row shown as it goes into a shown
  // list is mapped and styled there at once, and each made the rows around it restyle again.
  for (size_t i = 0; i < next.size(); ++i) {
    if (!made[i]) continue;
    next[i]->hide();
    _list.insert(*next[i], static_cast<int>(i));
  }
  for (size_t i = 0; i < next.size(); ++i)
    if (made[i]) next[i]->show();
  _rows = std::move(next);
}

// Near the last made row (scrolled there, or `row` focused there), the next rows are made.
void AttributionSheet::_moreRowsNear(Gtk::Widget* row) {
  // Nothing to do when every row is already made.
  if (_rowCount <= _rowLimit || _rows.empty()) return;
  bool near = false;
  if (row) {
    // With a batch of 40, focus on any of the last 10 made rows counts as near.
    for (size_t i = _rows.size() > kRowBatch / 4 ? _rows.size() - kRowBatch / 4 : 0; i < _rows.size(); ++i)
      near = near || _rows[i].get() == row;
  } else {
    Glib::RefPtr<Gtk::Adjustment> scroll = _scroller.get_vadjustment();
    // Near means within two page heights of the bottom: with upper 2000 and page 240, a value of
    // 1520 or more.
    near = scroll->get_value() + 2 * scroll->get_page_size() >= scroll->get_upper();
  }
  if (!near) return;
  // The limit becomes the made rows plus one more batch, and the rebuild makes the new rows.
  _rowLimit = _rows.size() + kRowBatch;
  _scheduleRebuild();
}

// Walks each row depth-first: the row itself plus every descendant that can take focus, in the
// order `_rebuild` searches them for the saved name.
std::vector<Gtk::Widget*> AttributionSheet::_focusables() {
  std::vector<Gtk::Widget*> found;
  for (auto& row : _rows) {
    found.push_back(row.get());
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (auto* child : container->get_children()) {
          if (child->get_can_focus()) found.push_back(child);
          walk(*child);
        }
    };
    walk(*row);
  }
  return found;
}

std::unique_ptr<SheetRow> AttributionSheet::_makeNotLinkedRow() {
  auto row = std::make_unique<TodoRow>();
  row->set_name("attribution-not-linked");
  styleAttribution(*row, {"kv-attribution-row"});
  if (_model.notLinked()) row->get_style_context()->add_class("kv-attribution-selected");
  row->blockIcon.set_from_icon_name("action-unavailable-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->blockIcon.set_pixel_size(20);
  styleAttribution(row->blockIcon, {_model.notLinked() ? "kv-attribution-primary" : "kv-attribution-hint"});
  row->title.set_text(_texts.notLinked);
  row->title.set_xalign(0);
  row->title.set_ellipsize(Pango::ELLIPSIZE_END);
  row->line.set_margin_top(6);
  row->line.set_margin_bottom(6);
  row->line.set_margin_start(6);
  row->line.pack_start(row->blockIcon, Gtk::PACK_SHRINK);
  row->line.pack_start(row->title, Gtk::PACK_EXPAND_WIDGET);
  row->add(row->line);
  row->onActivate = [this] {
    // The model decides what choosing "not linked" clears; the rebuild then redraws every row that
    // changed.
    _model.chooseNotLinked();
    _scheduleRebuild();
  };
  row->show_all();
  return row;
}

std::unique_ptr<SheetRow> AttributionSheet::_makeTodoRow(const AttributionRow& row, bool flat, bool showLineThrough,
                                                         const std::optional<TaskRow>& subtitleParent) {
  auto view = std::make_unique<TodoRow>();
  TodoRow& r = *view;
  const TaskRow& task = row.task;
  const std::string id = task.id;
  const bool selected = _model.isSelected(id);
  const bool marked = _model.isMarked(id);
  const bool done = marked || task.isCompleted;
  const bool indented = row.isChild && !flat;

  r.set_name("attribution-row-" + id);
  styleAttribution(r, {"kv-attribution-row"});
  if (selected) r.get_style_context()->add_class("kv-attribution-selected");
  r.circle = std::make_unique<CheckCircle>(done, indented ? 18 : 22);
  r.circleButton.set_name("attribution-circle-" + id);
  r.circleButton.set_relief(Gtk::RELIEF_NONE);
  r.circleButton.get_style_context()->add_class(theme_class::iconButton);
  r.circleButton.add(*r.circle);
  r.circleButton.set_valign(Gtk::ALIGN_CENTER);
  if (task.isCompleted) {
    // Already done: the circle says so and does nothing.
    r.circleButton.set_can_focus(false);
  } else {
    // Toggles the in-sheet mark only. The task is completed in the repository at harvest, in
    // `_confirmAndRest`.
    r.circleButton.signal_clicked().connect([this, id] {
      runGuarded("attribution mark", [&] {
        _model.toggleMarkedComplete(id, _lists().all);
        _scheduleRebuild();
      });
    });
  }
  r.circleButton.get_accessible()->set_name(task.title);

  const std::vector<std::string> tags = row.isChild ? std::vector<std::string>{} : TaskRepository::decodeTags(task.tags);
  // The line-through is drawn only when the section asks for it; completed rows set
  // `showLineThrough` false.
  setTaggedTitle(r.title, tags, task.title, done && showLineThrough, indented ? 0.9 : 1.0);
  r.title.set_name("attribution-title-" + id);
  r.title.set_xalign(0);
  r.title.set_ellipsize(Pango::ELLIPSIZE_END);
  r.title.set_single_line_mode(true);
  r.texts.set_valign(Gtk::ALIGN_CENTER);
  r.texts.pack_start(r.title, Gtk::PACK_SHRINK);
  if (subtitleParent) {
    const auto parentTags = TaskRepository::decodeTags(subtitleParent->tags);
    setTaggedTitle(r.subtitle, parentTags, subtitleParent->title, false, 1.0, "  ↳ ");
    r.subtitle.set_name("attribution-subtitle-" + id);
    r.subtitle.set_xalign(0);
    r.subtitle.set_ellipsize(Pango::ELLIPSIZE_END);
    r.subtitle.set_single_line_mode(true);
    r.subtitle.get_style_context()->add_class(textStyleClass(TextStyleRole::bodySmall));
    styleAttribution(r.subtitle, {"kv-attribution-hint"});
    r.texts.pack_start(r.subtitle, Gtk::PACK_SHRINK);
  }

  r.line.set_margin_start(indented ? 28 : 0);
  r.line.pack_start(r.circleButton, Gtk::PACK_SHRINK);
  r.line.pack_start(r.texts, Gtk::PACK_EXPAND_WIDGET);

  if (!row.isChild && row.childCount >= 1) {
    r.children.set_name("attribution-children-" + id);
    r.children.set_relief(Gtk::RELIEF_NONE);
    r.count.set_text(std::to_string(row.childCount));
    styleAttribution(r.count, {"kv-attribution-hint"});
    r.chevron.set_from_icon_name(row.expanded ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    r.chevron.set_pixel_size(16);
    r.childrenBox.pack_start(r.count, Gtk::PACK_SHRINK);
    r.childrenBox.pack_start(r.chevron, Gtk::PACK_SHRINK);
    r.children.add(r.childrenBox);
    r.children.set_valign(Gtk::ALIGN_CENTER);
    r.children.get_accessible()->set_name(std::to_string(row.childCount));
    r.children.signal_clicked().connect([this, id] {
      runGuarded("attribution sub-todos", [&] {
        _model.toggleExpandedParent(id);
        _scheduleRebuild();
      });
    });
    r.line.pack_start(r.children, Gtk::PACK_SHRINK);
  }

  r.edit.property_text() = _texts.edit;
  r.edit.set_name("attribution-edit-" + id);
  // Leaving hands back the task and a snapshot of the model with the composer's remarks, so the
  // caller can show the sheet again from that draft.
  r.edit.signal_clicked().connect([this, task] {
    runGuarded("attribution edit", [&] {
      _leave({AttributionResult::Kind::openEdit, task, {}, _model.snapshot(_composer->remarks())});
    });
  });
  r.menuBox.set_margin_top(6);
  r.menuBox.set_margin_bottom(6);
  r.menuBox.set_margin_start(6);
  r.menuBox.set_margin_end(6);
  r.menuBox.pack_start(r.edit, Gtk::PACK_SHRINK);
  if (!row.isChild) {
    r.addSub.property_text() = _texts.addSub;
    r.addSub.set_name("attribution-add-sub-" + id);
    r.addSub.signal_clicked().connect([this, id] {
      runGuarded("attribution add sub-todo", [&] {
        _leave({AttributionResult::Kind::openAddSub, std::nullopt, id, _model.snapshot(_composer->remarks())});
      });
    });
    r.menuBox.pack_start(r.addSub, Gtk::PACK_SHRINK);
  }
  r.menuBox.show_all();
  r.popover.add(r.menuBox);
  r.popover.get_style_context()->add_class(theme_class::popupMenu);
  r.menu.set_name("attribution-menu-" + id);
  r.menu.set_relief(Gtk::RELIEF_NONE);
  r.menu.set_popover(r.popover);
  auto* dots = Gtk::manage(new Gtk::Image());
  dots->set_from_icon_name("view-more-horizontal-symbolic", Gtk::ICON_SIZE_BUTTON);
  r.menu.set_image(*dots);
  r.menu.set_valign(Gtk::ALIGN_CENTER);
  r.menu.get_accessible()->set_name(_texts.edit);
  r.menu.set_tooltip_text(_texts.edit);
  r.line.pack_start(r.menu, Gtk::PACK_SHRINK);

  r.add(r.line);
  // A tap anywhere else on the row toggles its selection; the circle, the count and the menu have
  // their own buttons.
  r.onActivate = [this, id] {
    _model.toggleSelected(id, _lists().all);
    _scheduleRebuild();
  };
  r.show_all();
  return view;
}

std::unique_ptr<SheetRow> AttributionSheet::_makeHeader(const std::string& name, const std::string& label, bool open,
                                                        std::function<void()> onTap) {
  auto row = std::make_unique<HeaderRow>();
  row->set_name(name);
  row->chevron.set_from_icon_name("pan-end-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->chevron.set_pixel_size(18);
  styleAttribution(row->chevron, {"kv-attribution-chevron"});
  // The `kv-open` class marks the open state for styling, and the header's look includes `open`,
  // so a toggle makes a new header row.
  if (open) row->chevron.get_style_context()->add_class("kv-open");
  row->label.set_text(label);
  row->label.set_xalign(0);
  row->label.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
  styleAttribution(row->label, {"kv-attribution-header"});
  row->line.set_margin_top(6);
  row->line.set_margin_bottom(6);
  row->line.set_margin_start(4);
  row->line.pack_start(row->chevron, Gtk::PACK_SHRINK);
  row->line.pack_start(row->label, Gtk::PACK_EXPAND_WIDGET);
  row->add(row->line);
  // The model toggles the section, and the rebuild adds or drops that section's rows.
  row->onActivate = [this, onTap = std::move(onTap)] {
    onTap();
    _scheduleRebuild();
  };
  row->show_all();
  return row;
}

void AttributionSheet::_openAddField() {
  if (_addField) return;
  _addField = std::make_unique<AttributionAddTaskField>(
      _context, AttributionAddTaskField::Texts{_texts.todoName, _texts.add, _container.read(stringsProvider)->close()},
      [this](std::string text) { detach(_addTask(_alive, std::move(text)), "attribution add todo"); },
      [this] {
        // From inside the field's own handler: take it away once that has returned.
        postToMainLoop(
            [alive = std::weak_ptr<bool>(_alive), this] {
              if (alive.lock()) _closeAddField();
            },
            PostPriority::idle, "attribution add field");
      });
  _addField->setBusy(_addBusy);
  _newTodo.hide();
  _footer.pack_start(*_addField, Gtk::PACK_EXPAND_WIDGET);
  _addField->show();
}

void AttributionSheet::_closeAddField() {
  if (!_addField) return;
  _footer.remove(*_addField);
  _addField.reset();
  _newTodo.show();
}

// The button state and `_acting` change together; callers that finish the sheet clear `_acting`
// without this.
void AttributionSheet::_setActing(bool acting) {
  _acting = acting;
  _harvest.set_sensitive(!acting);
  _abandon.set_sensitive(!acting);
}

void AttributionSheet::_showError(const std::exception_ptr& error) {
  const std::string text = describeException(error);
  debugLog("Attribution sheet: " + text);
  _context.messageBar().showText(text, kMessageDuration);
}

// Ignored while a commit or an abandon runs, so a menu item cannot finish the sheet midway.
void AttributionSheet::_leave(AttributionResult result) {
  if (_acting) return;
  _result.finish(std::move(result));
}

void AttributionSheet::onCloseRequest() {
  // GTK returns a copy of the event being handled, or null; only a key press, such as Escape,
  // counts, so a backdrop click asks nothing.
  GdkEvent* event = gtk_get_current_event();
  const bool escape = event && event->type == GDK_KEY_PRESS;
  if (event) gdk_event_free(event);
  if (escape) detach(_confirmDismiss(_alive), "attribution discard question");
}

Task<void> AttributionSheet::_loadSessionWindow(std::shared_ptr<bool> alive) {
  try {
    auto sessions = _container.read(pomodoroRepoProvider);
    // The sheet may be destroyed while this waits, so `alive` is checked before `this` is used
    // again.
    auto session = co_await sessions->getById(_sessionId);
    if (!*alive) co_return;
    // Without a session found, the model keeps no window, but the list is still rebuilt.
    if (session) _model.setSessionWindow(session->startedAt, session->endedAt);
    _scheduleRebuild();
  } catch (...) {
    // Without the window the completed section stays away; nothing to tell the user.
    if (*alive) debugLog("Attribution sheet: the session window did not load: " + describeException(std::current_exception()));
  }
}

Task<void> AttributionSheet::_confirmAndRest(std::shared_ptr<bool> alive) {
  if (_acting) co_return;
  // The model decides whether the selection is enough to commit; if not, the user is told and
  // nothing runs.
  if (!_model.commitGuard()) {
    _context.messageBar().showText(_container.read(stringsProvider)->attributionNeedSelect(), kMessageDuration);
    co_return;
  }
  _setActing(true);
  try {
    const Lists lists = _lists();
    // The note, selected ids and marked ids are all taken before the first await, so later taps
    // cannot change what is committed.
    const auto note = composeAttributionNote(_model.selectedTasks(lists.open, lists.all), _composer->remarks());
    const std::vector<std::string> ids = _model.selected();  // unresolved ids too
    const std::vector<std::string> marked = _model.markedComplete();
    TimerEngine& engine = _container.notifier(timerProvider);
    auto todos = _container.read(taskRepoProvider);
    co_await engine.attribute(_sessionId, note, ids);
    if (!*alive) co_return;
    for (const auto& id : marked) {
      auto todo = co_await todos->getById(id);
      if (!*alive) co_return;
      // Deleted meanwhile (the read sees deleted rows too): not brought back as completed.
      if (!todo || todo->isCompleted || todo->deletedAt) continue;
      co_await todos->complete(id);
      if (!*alive) co_return;
    }
    co_await engine.start();
    if (!*alive) co_return;
    _acting = false;
    _result.finish(AttributionResult{AttributionResult::Kind::commit});
  } catch (...) {
    if (!*alive) co_return;
    _setActing(false);
    _showError(std::current_exception());
  }
}

Task<void> AttributionSheet::_confirmDismiss(std::shared_ptr<bool> alive) {
  // Only one question at a time, and none while a commit or an abandon runs.
  if (_acting || _asking) co_return;
  _asking = true;
  Prompt prompt{_texts.discardTitle,
                _texts.discardText,
                {{_texts.discardYes, PromptButtonStyle::error}, {_texts.discardNo, PromptButtonStyle::filled}},
                false};
  std::optional<int> answer;
  try {
    answer = co_await _context.prompter().ask(std::move(prompt));
  } catch (...) {
    if (*alive) _asking = false;
    throw;
  }
  if (!*alive) co_return;
  _asking = false;
  // Answer 0 is the first button, `discardYes`. `_acting` is checked again because a harvest may
  // have started while the question was open.
  if (answer != 0 || _acting) co_return;
  _setActing(true);
  try {
    TimerEngine& engine = _container.notifier(timerProvider);
    // The session is abandoned before the sheet finishes; a failure leaves the sheet open with the
    // error shown.
    co_await engine.abandonPending(_sessionId);
    if (!*alive) co_return;
    _acting = false;
    _result.finish(AttributionResult{AttributionResult::Kind::abandon});
  } catch (...) {
    if (!*alive) co_return;
    _setActing(false);
    _showError(std::current_exception());
  }
}

Task<void> AttributionSheet::_addTask(std::shared_ptr<bool> alive, std::string text) {
  const std::string title = trimWhitespace(text);
  // A blank or all-whitespace title is ignored without a message.
  if (title.empty()) co_return;
  _addBusy = true;
  if (_addField) _addField->setBusy(true);
  try {
    auto todos = _container.read(taskRepoProvider);
    TaskRow created = co_await todos->create(title);
    if (!*alive) co_return;
    _addBusy = false;
    _model.addCreated(created);
    _closeAddField();
    _scheduleRebuild();
  } catch (...) {
    if (!*alive) co_return;
    _addBusy = false;
    if (_addField) {
      _addField->setBusy(false);
      // The text as typed, untrimmed, is put back so the user can try again.
      _addField->restoreText(text);
    }
    _showError(std::current_exception());
  }
}

// Builds the sheet and presents it through the screen's sheet host. The sheet object lives until
// `present` returns, because it is owned here across the await.
Task<std::optional<AttributionResult>> presentAttributionSheet(ScreenContext& context, std::string sessionId,
                                                               std::optional<AttributionDraft> draft) {
  ModalResult<AttributionResult> result;
  auto sheet = std::make_unique<AttributionSheet>(context, std::move(sessionId), std::move(draft), result);
  SheetOptions options;
  // Not dismissible by a backdrop click; a close request goes to `onCloseRequest`, which acts only
  // on Escape.
  options.dismissible = false;
  options.onCloseRequest = [sheet = sheet.get()] { runGuarded("attribution close request", [&] { sheet->onCloseRequest(); }); };
  options.name = "attribution-sheet-layer";
  co_return co_await context.sheets().present(*sheet, result, std::move(options));
}

}  // namespace kelvara
