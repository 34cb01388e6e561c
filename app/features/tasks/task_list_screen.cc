#include "app/features/tasks/task_list_screen.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/listbox.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/core/theme_css.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/features/tasks/add_task_bar.h"
#include "app/features/tasks/task_deadline_buckets.h"
#include "app/features/tasks/task_edit_sheet.h"
#include "app/features/tasks/task_groups_provider.h"
#include "app/features/tasks/task_tile.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

constexpr char kRowTarget[] = "application/x-kelvara-todo-row";
// How far from the visible part rows are made, in pages above and below it, and how deep into
// the list when the list has no size yet.
constexpr double kPagesAround = 0.5;
constexpr int kReachWithoutSize = 1400;
// A row's height before any row of its shape was measured: one line, or two.
constexpr int kOneLineRow = 46;
constexpr int kTwoLineRow = 72;
// The title line above a section's rows, when the list has no place yet.
constexpr int kTitleHeight = 32;

// Rows further than this from the visible part, in pages, go back into the empty rows.
constexpr double kPagesKept = 1.5;

std::vector<Gtk::TargetEntry> rowTargets() { return {Gtk::TargetEntry(kRowTarget, Gtk::TARGET_SAME_APP, 0)}; }

Gtk::Label& sectionLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_xalign(0);
  label->get_style_context()->add_class(textStyleClass(TextStyleRole::titleSmall));
  label->get_style_context()->add_class(theme_class::hint);
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  label->set_attributes(bold);
  return *label;
}

}  // namespace

// Owns the widgets it makes; drops them children first.
struct TaskListScreen::Owner {
  std::vector<std::unique_ptr<Gtk::Widget>> owned;
  template <typename W, typename... Args>
  W& make(Args&&... args) {
    auto widget = std::make_unique<W>(std::forward<Args>(args)...);
    W& ref = *widget;
    owned.push_back(std::move(widget));
    return ref;
  }
  ~Owner() {
    while (!owned.empty()) owned.pop_back();
  }
};

// A row of a section's list: a built group, or a gap holding the place of the groups between two
// built ones (or the list's ends) at their height.
struct TaskListScreen::SectionRow : Gtk::ListBoxRow {
  bool listed = false;  // in the list now
  bool wanted = false;  // in the list being placed
};

struct TaskListScreen::GroupRow final : SectionRow {
  Group* group = nullptr;
};

// Neither focused nor activated: the keyboard moves past it to the built rows, which it builds
// first where they are missing (see _beforeCursorMove).
struct TaskListScreen::GapRow final : SectionRow {
  size_t first = 0, count = 0;  // the groups it stands for, by position
  int height = 0;               // as requested
  GapRow() {
    set_activatable(false);
    set_can_focus(false);
    set_sensitive(false);
  }
};

// What a tile shows besides its row; a built group is kept across lists while its own and its
// sub-todos' rows and looks stay. The rows are the group's own, not copied here: a long list
// holds each row once.
struct TaskListScreen::TileLook {
  DeadlineTone tone;
  std::optional<std::string> reminder;
  bool operator==(const TileLook&) const = default;
};

// One todo with its sub-todos. While it is built, it has its own row of its section's list and
// the widgets inside it (owned here), made anew when what it shows changes; otherwise a gap
// stands for it. Its todo and sub-todos are read from the delivered lists when needed, so a
// long list holds each row once.
struct TaskListScreen::Group : Owner {
  std::string id;
  std::vector<TileLook> looks;  // the todo's, then its sub-todos', as built
  bool overdue = false;
  bool hasChildren = false;
  uint64_t digest = 0;  // of its rows as delivered (the rows themselves stay in the delivered lists)
  size_t position = 0;  // in its section
  int shape = 0;        // rows of one shape are equally high
  // The height its built row last had at `knownWidth`, kept while its todo stays the same.
  int knownHeight = 0, knownWidth = 0;
  std::unique_ptr<GroupRow> row;  // null while not built
  Gtk::Box* body = nullptr;       // null until built
  TaskTile* tile = nullptr;
  Gtk::Revealer* revealer = nullptr;   // none without sub-todos
  Gtk::ListBox* childList = nullptr;   // made when first shown
  std::vector<TaskTile*> childTiles;

  // The widgets inside the row go; the row stays, empty.
  void clearBody() {
    if (!body) return;
    row->remove();
    while (!owned.empty()) owned.pop_back();
    body = nullptr;
    tile = nullptr;
    revealer = nullptr;
    childList = nullptr;
    childTiles.clear();
    looks.clear();
  }
  // The sub-todos' widgets go (made after the tile, so they are the last owned); the tile stays.
  void dropChildren() {
    while (!owned.empty() && owned.back().get() != tile) owned.pop_back();
    revealer = nullptr;
    childList = nullptr;
    childTiles.clear();
  }
  ~Group() {
    while (!owned.empty()) owned.pop_back();
    row.reset();
  }
};

// "Current" or "Future": the title line and the list of groups, kept while it has todos.
struct TaskListScreen::Section : Owner {
  bool future = false;
  Gtk::Label* title = nullptr;
  Gtk::ListBox* list = nullptr;
  std::vector<Gtk::Widget*> packed;  // in _sections, in order
  bool filled = false;  // a closed "Future" makes its groups when first opened
  bool unplaced = false;  // its groups changed since the list's rows were last placed
  std::unordered_map<std::string, std::unique_ptr<Group>> groups;
  std::vector<Group*> ordered;  // by position
  std::vector<std::unique_ptr<GapRow>> gaps;  // in the list, in order
  std::vector<SectionRow*> rows;              // the list's rows, in order
  std::pair<TaskListScreen*, Section*> cursorTarget{nullptr, nullptr};
};

// The widgets of the delivered lists, in the language they were made in.
struct TaskListScreen::Built {
  std::shared_ptr<const AppLocalizations> strings;
  ClockStyle clock;
  DateTime now = DateTime::utc(1970);
  std::unique_ptr<Section> sections[2];
  std::map<std::string, TaskTile*> tiles;
  std::vector<TaskTile*> order;
};

namespace {

// What a group's row height depends on while its sub-todos are hidden. The sub-todo count is a
// button, higher than the deadline and reminder texts on the same line.
int rowShape(const TaskRow& todo, const std::vector<TaskRow>& children, bool overdue, bool hasReminder) {
  const bool secondLine = taskDueText(todo, ClockStyle{}).has_value() || hasReminder || !children.empty();
  const bool badge = pomodoroBadge(todo, children, false).has_value();
  return (secondLine ? 1 : 0) | (overdue ? 2 : 0) | (badge ? 4 : 0) | (children.empty() ? 0 : 8);
}

// A digest of every column of a group's rows: a kept group whose digest did not change keeps
// its row and widgets. A new column must be added here (the size check below is a reminder).
static_assert(sizeof(TaskRow) == 504, "a column was added to TaskRow: add it to digestOf");
uint64_t digestOf(const TaskRow& todo, const std::vector<TaskRow>& children, bool overdue) {
  uint64_t digest = 0xcbf29ce484222325ull;
  auto mix = [&digest](uint64_t value) { digest ^= value + 0x9e3779b97f4a7c15ull + (digest << 6) + (digest >> 2); };
  auto text = [&mix](const std::string& value) { mix(std::hash<std::string>{}(value)); };
  auto optionalText = [&](const std::optional<std::string>& value) {
    mix(value.has_value());
    if (value) text(*value);
  };
  auto number = [&mix](const std::optional<int64_t>& value) { mix(value ? static_cast<uint64_t>(*value) * 2 + 1 : 0); };
  auto instant = [&mix](const std::optional<Instant>& value) {
    mix(value ? static_cast<uint64_t>(value->time_since_epoch().count()) * 2 + 1 : 0);
  };
  auto row = [&](const TaskRow& r) {
    text(r.id);
    text(r.title);
    optionalText(r.notes);
    number(r.estimatedPomodoros);
    number(r.completedPomodoros);
    mix(r.isCompleted);
    instant(r.completedAt);
    mix(r.isPinned);
    number(r.sortOrder);
    instant(r.createdAt);
    instant(r.updatedAt);
    optionalText(r.userId);
    instant(r.deletedAt);
    instant(r.syncedAt);
    optionalText(r.parentId);
    optionalText(r.dueDate);
    number(r.dueTime);
    instant(r.reminderAt);
    instant(r.lastRemindedAt);
    optionalText(r.seriesId);
    optionalText(r.occurrenceDate);
    optionalText(r.tags);
  };
  row(todo);
  mix(children.size());
  for (const TaskRow& child : children) row(child);
  mix(overdue);
  return digest;
}

}  // namespace

TaskListScreen::TaskListScreen(ScreenContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), _context(context), _bar(std::make_unique<AddTaskBar>(context)) {
  set_name("task-list-screen");
  _css = Gtk::CssProvider::create();
  _css->load_from_data(TaskTile::styleSheet());
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), _css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  _bar->set_margin_start(12);
  _bar->set_margin_end(12);
  _bar->set_margin_top(12);
  pack_start(*_bar, Gtk::PACK_SHRINK);

  _spinner.set_halign(Gtk::ALIGN_CENTER);
  _spinner.set_valign(Gtk::ALIGN_CENTER);
  _spinner.setSpinning(true);
  _error.set_name("task-list-error");
  _error.set_line_wrap(true);
  _error.set_halign(Gtk::ALIGN_CENTER);
  _error.set_valign(Gtk::ALIGN_CENTER);
  _scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  _sections.set_margin_start(8);
  _sections.set_margin_end(8);
  _sections.set_margin_bottom(16);
  _scroll.add(_sections);
  _states.add(_spinner, "loading");
  _states.add(_error, "error");
  _states.add(_scroll, "data");
  _states.set_vexpand(true);
  pack_start(_states, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  // Rows come near the visible part by scrolling and by a new layout of the list. They are
  // built from the main loop (ahead of the next frame), never inside a layout, where the
  // scrolled window may move its position.
  Glib::RefPtr<Gtk::Adjustment> vertical = _scroll.get_vadjustment();
  vertical->signal_value_changed().connect(sigc::track_obj([this] { _queueFill(); }, *this));
  vertical->signal_changed().connect(sigc::track_obj([this] { _queueFill(); }, *this));

  auto render = [this](const auto&) { runGuarded("todo tab", [this] { _render(); }); };
  _watches.push_back(context.container().watch(taskListProvider, render));
  _watches.push_back(context.container().watch(stringsProvider, render));
  _watches.push_back(context.container().watch(clockStyleProvider, render));
}

TaskListScreen::~TaskListScreen() {
  *_alive = false;
  _watches.clear();
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), _css);
}

TaskTile* TaskListScreen::tile(const std::string& id) {
  if (!_built) return nullptr;
  auto found = _built->tiles.find(id);
  return found == _built->tiles.end() ? nullptr : found->second;
}

std::vector<TaskTile*> TaskListScreen::tiles() const { return _built ? _built->order : std::vector<TaskTile*>{}; }

Gtk::Label* TaskListScreen::sectionTitle(bool future) {
  return _built && _built->sections[future] ? _built->sections[future]->title : nullptr;
}

std::vector<std::string> TaskListScreen::rowIds(bool future) const {
  std::vector<std::string> ids;
  const Section* section = _built ? _built->sections[future].get() : nullptr;
  if (!section) return ids;
  for (const SectionRow* row : section->rows) {
    if (auto* built = dynamic_cast<const GroupRow*>(row)) {
      ids.push_back(built->group->id);
    } else if (auto* gap = dynamic_cast<const GapRow*>(row)) {
      for (size_t i = gap->first; i < gap->first + gap->count; ++i) ids.push_back(section->ordered[i]->id);
    }
  }
  return ids;
}

void TaskListScreen::_render() {
  if (_dragging) {
    _renderAfterDrag = true;  // the list under the pointer stays until the drop
    return;
  }
  ProviderContainer& container = _context.container();
  const auto strings = container.read(stringsProvider);
  const ClockStyle clock = container.read(clockStyleProvider);
  const AsyncValue<std::vector<TaskRow>>& list = container.read(taskListProvider);
  if (list.isLoading()) {
    _states.set_visible_child("loading");
    return;
  }
  if (list.hasError() && !list.hasValue()) {
    _error.set_text(taskListTexts(*strings).errorPrefix + describeException(list.error()));
    _states.set_visible_child("error");
    return;
  }
  const TaskGroups& groups = container.read(taskGroupsProvider);
  _view.prune(groups);
  if (!_built || _built->strings != strings || _built->clock != clock) {
    // Another language or clock: every text or time may change, so everything is made anew.
    if (_built) {
      for (auto& section : _built->sections) _dropSection(section);
    }
    _built = std::make_unique<Built>();
    _built->strings = strings;
    _built->clock = clock;
  }
  _built->now = DateTime::localFromInstant(container.read(clockProvider)->now());
  const std::optional<FocusSpot> focused = _focusSpot();
  const std::vector<std::string> rowsBefore = focused ? _tileIds() : std::vector<std::string>{};
  _indexed = false;  // groups may go
  _settlingOnFailure([&] {
    _syncSection(false, groups.current);
    _syncSection(true, groups.future);
    _states.set_visible_child("data");
    _fillVisible();
  });
  if (!focused) return;
  if (tile(focused->todoId)) {
    _refocus(*focused);
  } else if (auto next = focusAfterLeaving(rowsBefore, _tileIds(), focused->todoId)) {
    // The focused todo left the list (completed by its circle): the focus goes on with its neighbour.
    _refocus(FocusSpot{*next, focused->part ? focused->part : std::optional(TaskTile::Part::circle)});
  }
}

// The groups change, and rows leave the list to move, before the fill places the rows: an update
// or a fill that fails part way places every section's rows from its groups all the same (so that
// no gap stands for groups that moved or went), puts a section made meanwhile on screen, and looks
// the tiles up again.
void TaskListScreen::_settlingOnFailure(const std::function<void()>& update) {
  try {
    update();
  } catch (...) {
    for (auto& section : _built->sections) {
      if (!section) continue;
      if (section->filled) _placeRows(*section);
      if (!section->packed.empty() && !section->packed.front()->get_parent()) _packSection(*section);
    }
    _indexTiles();
    throw;
  }
}

std::vector<std::string> TaskListScreen::_tileIds() const {
  std::vector<std::string> ids;
  for (TaskTile* tile : tiles()) ids.push_back(tile->todo().id);
  return ids;
}

Gtk::Window* TaskListScreen::_window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

// Where in the list the keyboard focus is: a row (a todo's or a sub-todo's) or one of a tile's
// controls.
std::optional<TaskListScreen::FocusSpot> TaskListScreen::_focusSpot() {
  Gtk::Window* window = _window();
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  if (!focus || !focus->is_ancestor(_sections)) return std::nullopt;
  Group* group = nullptr;
  for (Gtk::Widget* at = focus; at && !group; at = at->get_parent()) {
    if (auto* row = dynamic_cast<GroupRow*>(at)) group = row->group;
  }
  if (!group) return std::nullopt;
  std::vector<TaskTile*> tiles{group->tile};
  tiles.insert(tiles.end(), group->childTiles.begin(), group->childTiles.end());
  for (TaskTile* tile : tiles) {
    if (!tile) continue;
    if (auto part = tile->partWithFocus(focus)) return FocusSpot{tile->todo().id, part};
    if (focus == tile->get_parent() && tile != group->tile) return FocusSpot{tile->todo().id, std::nullopt};
  }
  return FocusSpot{group->id, std::nullopt};
}

// A focused row that was made anew (its todo changed) gets the focus back, on the same control.
void TaskListScreen::_refocus(const FocusSpot& spot) {
  Gtk::Window* window = _window();
  if (!window || window->get_focus()) return;  // the focused widget is still there
  if (spot.part) {
    if (TaskTile* tile = this->tile(spot.todoId)) tile->focusPart(*spot.part);
  } else if (Group* group = _group(spot.todoId); group && group->row) {
    group->row->grab_focus();
  } else if (TaskTile* tile = this->tile(spot.todoId); tile && tile->get_parent()) {
    tile->get_parent()->grab_focus();  // a sub-todo's row
  }
}

void TaskListScreen::_dropSection(std::unique_ptr<Section>& section) {
  if (!section) return;
  if (section->future) _futureToggle = nullptr;
  for (Gtk::Widget* widget : section->packed) _sections.remove(*widget);
  section.reset();
}

void TaskListScreen::_syncSection(bool future, const std::vector<TaskRow>& todos) {
  std::unique_ptr<Section>& slot = _built->sections[future];
  if (todos.empty()) {
    _dropSection(slot);  // an empty section has neither title nor rows
    return;
  }
  const bool made = !slot;
  if (made) slot = _makeSection(future);
  Section& section = *slot;
  const TaskListTexts texts = taskListTexts(*_built->strings);
  section.title->set_text(kelvara::sectionTitle(future ? texts.future : texts.current, todos.size()));
  if (!future || _view.futureExpanded() || section.filled) _syncGroups(section);
  // A new section's rows are made before it goes on screen: rows added to a list on screen
  // are set up there one by one, which costs a long list several times as much.
  if (made) {
    if (section.unplaced) _placeRows(section);
    _packSection(section);
  }
}

void TaskListScreen::_packSection(Section& section) {
  for (Gtk::Widget* widget : section.packed) {
    _sections.pack_start(*widget, Gtk::PACK_SHRINK);
    widget->show_all();
  }
  if (!section.future) {
    // Current stays above Future whichever came first.
    _sections.reorder_child(*section.packed[0], 0);
    _sections.reorder_child(*section.packed[1], 1);
  }
}

std::unique_ptr<TaskListScreen::Section> TaskListScreen::_makeSection(bool future) {
  auto made = std::make_unique<Section>();
  Section& section = *made;
  section.future = future;
  Gtk::Label& title = sectionLabel("");
  title.set_name(future ? "section-future" : "section-current");
  section.title = &title;
  auto& list = section.make<Gtk::ListBox>();
  section.list = &list;
  list.set_name(future ? "future-list" : "current-list");
  // Shown before its rows go in: each then gets its divider as it comes, at the end of the list.
  list.show();
  list.set_selection_mode(Gtk::SELECTION_NONE);
  list.set_activate_on_single_click(false);  // a click acts on the control under the pointer
  list.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    auto* built = dynamic_cast<GroupRow*>(row);
    if (const TaskRow* todo = built ? _rowsOf(built->group->id).todo : nullptr) _open(*todo);
  });
  // The keyboard's moves land on built rows: the group they go to is built first.
  using CursorMove = void (*)(GtkListBox*, GtkMovementStep, gint, gpointer);
  CursorMove beforeMove = [](GtkListBox*, GtkMovementStep step, gint count, gpointer data) {
    auto* target = static_cast<std::pair<TaskListScreen*, Section*>*>(data);
    if (target->first->_beforeCursorMove(*target->second, step, count)) {
      g_signal_stop_emission_by_name(target->second->list->gobj(), "move-cursor");
    }
  };
  g_signal_connect(list.gobj(), "move-cursor", G_CALLBACK(beforeMove), &section.cursorTarget);
  section.cursorTarget = {this, &section};
  // A thin divider between consecutive rows (a gap's height holds the dividers of its groups).
  list.set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
    if (!before) {
      if (row->get_header()) row->unset_header();
    } else if (!row->get_header()) {
      auto* divider = Gtk::make_managed<Gtk::Separator>();
      divider->show();
      row->set_header(*divider);
    }
  });
  if (future) {
    auto& toggle = section.make<Gtk::Button>();
    toggle.set_name("future-toggle");
    toggle.set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* arrow = Gtk::make_managed<Gtk::Image>();
    arrow->set_from_icon_name(_view.futureExpanded() ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_MENU);
    line->pack_start(*arrow, Gtk::PACK_SHRINK);
    line->pack_start(title, Gtk::PACK_SHRINK);
    toggle.add(*line);
    auto& body = section.make<Gtk::Revealer>();
    body.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    body.set_reveal_child(_view.futureExpanded());
    list.set_opacity(0.6);
    body.add(list);
    toggle.signal_clicked().connect([this, &section, &body, arrow] {
      _view.toggleFuture();
      const bool open = _view.futureExpanded();
      runGuarded("future section", [&] {
        _settlingOnFailure([&] {
          if (open && !section.filled) _syncGroups(section);
          _fillVisible();
        });
      });
      arrow->set_from_icon_name(open ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_MENU);
      body.set_reveal_child(open);
    });
    _futureToggle = &toggle;
    section.packed = {&toggle, &body};
  } else {
    title.set_margin_start(8);
    title.set_margin_top(8);
    _enableDrop(list, "", [this, &section](int y) {
      return std::pair<size_t, size_t>(_positionAt(section, y), section.ordered.size());
    });
    section.packed = {&title, &list};
  }
  return made;
}

std::vector<TaskListScreen::TileLook> TaskListScreen::_looksOf(const TaskRow& todo,
                                                                const std::vector<TaskRow>& children,
                                                                const DateTime& now) const {
  std::vector<TileLook> looks;
  looks.reserve(children.size() + 1);
  auto look = [this, &now](const TaskRow& row) {
    return TileLook{deadlineTone(row, now), taskReminderText(*_built->strings, _built->clock, row, now)};
  };
  looks.push_back(look(todo));
  for (const TaskRow& child : children) looks.push_back(look(child));
  return looks;
}

// The groups follow the delivered todos at a cost that grows with what changed: kept groups stay
// (a built one rebuilt in place when what it shows changed), groups that left go, new ones come
// unbuilt unless they open built. The list's rows are placed by the fill that follows, once it
// knows which groups are near the visible part: placing them here as well would put gaps around
// rows that the fill then takes out again.
void TaskListScreen::_syncGroups(Section& section) {
  static const std::vector<TaskRow> kNone;
  section.filled = true;
  const TaskGroups& groups = _context.container().read(taskGroupsProvider);
  const std::vector<TaskRow>& todos = section.future ? groups.future : groups.current;
  constexpr size_t kGone = SIZE_MAX;
  for (Group* group : section.ordered) group->position = kGone;
  std::vector<Group*> ordered;
  ordered.reserve(todos.size());
  section.groups.reserve(todos.size());
  for (size_t i = 0; i < todos.size(); ++i) {
    const TaskRow& todo = todos[i];
    auto found = groups.childrenByParent.find(todo.id);
    const std::vector<TaskRow>& children = found == groups.childrenByParent.end() ? kNone : found->second;
    const bool overdue = !section.future && groups.overdueIds.count(todo.id) > 0;
    auto [at, isNew] = section.groups.try_emplace(todo.id);
    if (isNew) {
      at->second = _makeGroup(section, todo, children, overdue);
      at->second->position = i;
    } else {
      at->second->position = i;
      _updateGroup(section, *at->second, todo, children, overdue);
    }
    ordered.push_back(at->second.get());
  }
  for (Group* group : section.ordered) {
    if (group->position != kGone) continue;
    if (group->row && group->row->listed) {
      section.list->remove(*group->row);
      group->row->listed = false;
    }
  }
  std::erase_if(section.rows, [](const SectionRow* row) { return !row->listed; });
  std::erase_if(section.groups, [](const auto& entry) { return entry.second->position == kGone; });
  section.ordered = std::move(ordered);
  section.unplaced = true;
}

// The list's rows become the built groups in order with a gap for each run of groups between
// them. Rows that stay keep their place (a row put into or taken out of a shown list restyles
// the rows after it, so the list is kept to what is built near the visible part).
void TaskListScreen::_placeRows(Section& section) {
  section.unplaced = false;
  std::map<const SectionRow*, GapRow*> gapAfter;  // by the row before it (null: the first)
  for (size_t i = 0; i < section.rows.size(); ++i) {
    if (auto* gap = dynamic_cast<GapRow*>(section.rows[i])) gapAfter[i ? section.rows[i - 1] : nullptr] = gap;
  }
  std::vector<SectionRow*> wanted;
  std::vector<std::unique_ptr<GapRow>> gaps;
  std::map<GapRow*, std::unique_ptr<GapRow>> oldGaps;
  for (auto& gap : section.gaps) oldGaps.emplace(gap.get(), std::move(gap));
  const SectionRow* before = nullptr;
  for (size_t i = 0; i < section.ordered.size();) {
    Group& group = *section.ordered[i];
    if (group.row) {
      wanted.push_back(group.row.get());
      before = group.row.get();
      ++i;
      continue;
    }
    size_t end = i;
    while (end < section.ordered.size() && !section.ordered[end]->row) ++end;
    std::unique_ptr<GapRow> gap;
    auto reused = gapAfter.find(before);
    if (reused != gapAfter.end()) {
      auto owned = oldGaps.find(reused->second);
      if (owned != oldGaps.end()) {
        gap = std::move(owned->second);
        oldGaps.erase(owned);
      }
    }
    if (!gap) gap = std::make_unique<GapRow>();
    gap->first = i;
    gap->count = end - i;
    wanted.push_back(gap.get());
    before = gap.get();
    gaps.push_back(std::move(gap));
    i = end;
  }
  for (SectionRow* row : wanted) row->wanted = true;
  // Rows that stay in another order than before: the list is placed anew.
  std::vector<SectionRow*> stayingNow, stayingWanted;
  for (SectionRow* row : section.rows) {
    if (row->wanted) stayingNow.push_back(row);
  }
  for (SectionRow* row : wanted) {
    if (row->listed) stayingWanted.push_back(row);
  }
  const bool reordered = stayingNow != stayingWanted;
  for (auto row = section.rows.rbegin(); row != section.rows.rend(); ++row) {
    if (reordered || !(*row)->wanted) {
      section.list->remove(**row);
      (*row)->listed = false;
    }
  }
  oldGaps.clear();  // out of the list by now
  // Rows go in hidden and are shown once all are in. A row shown as it goes into a shown list is
  // mapped and styled there at once; measured, that made each row put in restyle the rows around
  // it again, a third or more of what pages of todos landing near the top cost.
  std::vector<SectionRow*> placed;
  placed.reserve(wanted.size());  // nothing may throw between a row's hide and show
  for (size_t i = 0; i < wanted.size(); ++i) {
    SectionRow& row = *wanted[i];
    row.wanted = false;
    if (row.listed) continue;
    row.hide();
    section.list->insert(row, static_cast<int>(i));
    row.listed = true;
    placed.push_back(&row);
  }
  for (SectionRow* row : placed) row->show();
  section.rows = std::move(wanted);
  section.gaps = std::move(gaps);
  _sizeGaps(section);
}

// Each gap is as high as the rows it stands for, with their dividers.
void TaskListScreen::_sizeGaps(Section& section) {
  for (auto& gap : section.gaps) {
    int height = gap->count > 0 ? static_cast<int>(gap->count) - 1 : 0;
    for (size_t i = gap->first; i < gap->first + gap->count; ++i) height += _heightOf(*section.ordered[i]);
    if (height == gap->height) continue;
    gap->height = height;
    gap->set_size_request(-1, height);
  }
}

// A kept group takes the delivered todo. An unbuilt group only takes the data; a built one that
// shows something else is filled again at once (it is likely on screen).
void TaskListScreen::_updateGroup(Section& section, Group& group, const TaskRow& todo,
                                  const std::vector<TaskRow>& children, bool overdue) {
  const uint64_t digest = digestOf(todo, children, overdue);
  const bool same = group.digest == digest;
  if (same && (!group.body || _looksOf(todo, children, _built->now) == group.looks)) return;
  if (!same) group.knownHeight = 0;
  group.digest = digest;
  group.hasChildren = !children.empty();
  group.overdue = overdue;
  group.shape = rowShape(todo, children, overdue, todo.reminderAt.has_value());
  if (group.body && group.tile) {
    _refill(section, group, todo, children);  // in place: the row and a focus on its tile stay
    return;
  }
  group.clearBody();
  if (_opensBuilt(section, group)) _buildGroup(section, group);
}

// Open sub-todos make a row whose height no other row tells: it is built at once.
bool TaskListScreen::_opensBuilt(const Section& section, const Group& group) const {
  return group.hasChildren && _view.childrenShown(section.future, group.id);
}

TaskTile::Inputs TaskListScreen::_tileInputs(const TaskRow& todo, const std::vector<TaskRow>& children,
                                            bool isSubtask, bool future, bool overdue) const {
  const bool shown = !isSubtask && !children.empty() && _view.childrenShown(future, todo.id);
  const bool draggable = isSubtask || !future;
  return TaskTile::Inputs{todo, children, isSubtask, overdue, shown, draggable};
}

TaskTile::Actions TaskListScreen::_tileActions(const TaskRow& todo, const std::vector<TaskRow>& children,
                                              bool isSubtask, bool future) {
  TaskTile::Actions actions;
  actions.onComplete = [this, todo, children, isSubtask] { _complete(todo, children, isSubtask); };
  actions.onOpen = [this, todo] { _open(todo); };
  actions.onToggleChildren = [this, future, id = todo.id] { _toggleChildren(future, id); };
  actions.onPin = [this, todo] {
    detach(_context.container().read(taskRepoProvider)->togglePin(todo.id, !todo.isPinned), "pin");
  };
  actions.onMenu = [this, todo](const std::string& value) { _menu(todo, value); };
  return actions;
}

TaskTile& TaskListScreen::_makeTile(Owner& owner, const TaskRow& todo, const std::vector<TaskRow>& children,
                                    bool isSubtask, bool future, bool overdue) {
  return owner.make<TaskTile>(*_built->strings, _built->clock, _tileInputs(todo, children, isSubtask, future, overdue),
                              _tileActions(todo, children, isSubtask, future), _now());
}

DateTime TaskListScreen::_now() const {
  return DateTime::localFromInstant(_context.container().read(clockProvider)->now());
}

// A group's todo and sub-todos in the delivered lists, looked up at its place first.
TaskListScreen::DeliveredRows TaskListScreen::_rowsOf(const std::string& id, const Section* section,
                                                      size_t position) const {
  static const std::vector<TaskRow> kNone;
  const TaskGroups& groups = _context.container().read(taskGroupsProvider);
  DeliveredRows rows;
  auto children = groups.childrenByParent.find(id);
  rows.children = children == groups.childrenByParent.end() ? &kNone : &children->second;
  if (section) {
    const std::vector<TaskRow>& todos = section->future ? groups.future : groups.current;
    if (position < todos.size() && todos[position].id == id) {
      rows.todo = &todos[position];
      return rows;
    }
  }
  for (const std::vector<TaskRow>* todos : {&groups.current, &groups.future}) {
    auto found = std::find_if(todos->begin(), todos->end(), [&id](const TaskRow& todo) { return todo.id == id; });
    if (found != todos->end()) {
      rows.todo = &*found;
      break;
    }
  }
  return rows;
}

std::unique_ptr<TaskListScreen::Group> TaskListScreen::_makeGroup(Section& section, const TaskRow& todo,
                                                                   const std::vector<TaskRow>& children,
                                                                   bool overdue) {
  auto group = std::make_unique<Group>();
  group->id = todo.id;
  group->digest = digestOf(todo, children, overdue);
  group->hasChildren = !children.empty();
  group->overdue = overdue;
  group->shape = rowShape(todo, children, overdue, todo.reminderAt.has_value());
  if (_opensBuilt(section, *group)) _buildGroup(section, *group);
  return group;
}

// The group's own row and the widgets in it; the caller places the rows.
void TaskListScreen::_buildGroup(Section& section, Group& group) {
  if (group.body) return;
  if (!group.row) {
    group.row = std::make_unique<GroupRow>();
    GroupRow& row = *group.row;
    row.group = &group;
    row.set_activatable(true);
    // Enter on the focused row itself (not on a control inside it) opens the todo.
    row.signal_key_press_event().connect(
        [this, &row](GdkEventKey* event) {
          const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                             event->keyval == GDK_KEY_ISO_Enter;
          if (!enter || !row.has_focus()) return false;
          if (const TaskRow* todo = _rowsOf(row.group->id).todo) _open(*todo);
          return true;
        },
        false);
    // A row measures the rows of its shape still unbuilt, and itself for when it goes; not while
    // its sub-todos show or slide open or closed.
    row.signal_size_allocate().connect([this, &row](Gtk::Allocation& area) {
      Group& built = *row.group;
      if (!built.body) return;
      const Gtk::Revealer* children = built.revealer;
      if (!children || (!children->get_reveal_child() && !children->get_child_revealed())) {
        _rowHeights[built.shape] = area.get_height();
        built.knownHeight = area.get_height();
        built.knownWidth = _sections.get_allocated_width();
      }
    });
  }
  const DeliveredRows rows = _rowsOf(group.id, &section, group.position);
  if (!rows.todo) return;  // not in the delivered lists (a newer list waits for a drop)
  const TaskRow& todo = *rows.todo;
  const std::vector<TaskRow>& children = *rows.children;
  GroupRow& row = *group.row;
  _lookNow(section, group, todo, children);
  auto& box = group.make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  group.body = &box;
  TaskTile& tile = _makeTile(group, todo, children, false, section.future, group.overdue);
  group.tile = &tile;
  box.pack_start(tile, Gtk::PACK_SHRINK);
  // By its row: the row and its tile may go on to show another group.
  if (!section.future) _enableDrag(tile, [&row] { return row.group->position; }, "");
  _addChildren(section, group, todo, children);
  row.add(box);
  box.show_all();
}

// A row built after the list came (scrolled near, opened) shows the time it is built at: its
// deadline colour, reminder text and overdue badge. Its section stays the list's.
void TaskListScreen::_lookNow(const Section& section, Group& group, const TaskRow& todo,
                              const std::vector<TaskRow>& children) {
  const DateTime now = _now();
  if (now != _built->now) {
    group.overdue = !section.future && splitByDeadline({todo}, now).overdueIds.count(todo.id) > 0;
    group.shape = rowShape(todo, children, group.overdue, todo.reminderAt.has_value());
  }
  group.looks = _looksOf(todo, children, now);
}

// The sub-todos' place under the tile, hidden (so without windows of its own) until they are
// first shown.
void TaskListScreen::_addChildren(const Section& section, Group& group, const TaskRow& todo,
                                  const std::vector<TaskRow>& children) {
  if (children.empty()) return;
  auto& revealer = group.make<Gtk::Revealer>();
  revealer.set_name("children-" + todo.id);
  revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer.set_no_show_all(true);
  group.revealer = &revealer;
  if (_view.childrenShown(section.future, todo.id)) _fillChildren(group, section.future);
  // Open or closed before it goes on screen: set on screen, it would slide there.
  revealer.set_reveal_child(_view.childrenShown(section.future, todo.id));
  group.body->pack_start(revealer, Gtk::PACK_SHRINK);
}

// A group takes the built row of a donor that went far from the visible part, with its widgets,
// and shows its own todo there. A row that moves leaves the list here; the rows are placed after.
void TaskListScreen::_takeOver(Section& section, const RowReuse& reuse) {
  Group& group = *reuse.group;
  Group& donor = *reuse.donor;
  const DeliveredRows rows = _rowsOf(group.id, &section, group.position);
  if (group.row || !group.owned.empty() || !donor.body || !donor.tile || !rows.todo) {
    _unbuildGroup(section, donor);
    _buildGroup(section, group);
    return;
  }
  const TaskRow& todo = *rows.todo;
  const std::vector<TaskRow>& children = *rows.children;
  donor.dropChildren();
  if (reuse.moves && donor.row->listed) {
    section.list->remove(*donor.row);
    donor.row->listed = false;
    std::erase(section.rows, donor.row.get());
  }
  group.row = std::move(donor.row);
  group.row->group = &group;
  group.owned = std::move(donor.owned);
  donor.owned.clear();
  group.body = std::exchange(donor.body, nullptr);
  group.tile = std::exchange(donor.tile, nullptr);
  donor.looks.clear();
  _refill(section, group, todo, children);
}

// A built group's tile shows its todo as delivered now, filled again in place; the sub-todos'
// widgets are made anew.
void TaskListScreen::_refill(const Section& section, Group& group, const TaskRow& todo,
                             const std::vector<TaskRow>& children) {
  group.dropChildren();
  _lookNow(section, group, todo, children);
  group.tile->retarget(*_built->strings, _built->clock,
                       _tileInputs(todo, children, false, section.future, group.overdue),
                       _tileActions(todo, children, false, section.future), _now());
  _addChildren(section, group, todo, children);
  group.row->queue_resize();  // measured again, even where nothing it shows is new
}

// Built rows that go far from the visible part, handed to the groups that come near it (making a
// tile and taking one down cost several times what filling one again does). A coming group takes
// first a row at its own place among the rows that stay: that row stays in the list (a row put
// into a shown list or taken out of it costs more than the rest). The others take the rows left
// over, which move to their place; all do when the staying rows changed their order, as the list
// is placed anew then.
std::vector<TaskListScreen::RowReuse> TaskListScreen::_rowsToReuse(
    const Section& section, const std::vector<std::pair<Group*, size_t>>& coming, const std::vector<Group*>& leaving,
    const std::vector<Group*>& staying) const {
  std::vector<RowReuse> reuses;
  if (coming.empty() || leaving.empty()) return reuses;
  const std::unordered_set<const Group*> goes(leaving.begin(), leaving.end());
  std::vector<std::vector<Group*>> freeRows(staying.size() + 1);  // by the staying rows before them
  size_t seen = 0;
  bool inOrder = true;
  for (const SectionRow* row : section.rows) {
    const auto* built = dynamic_cast<const GroupRow*>(row);
    if (!built) continue;
    if (goes.count(built->group)) {
      freeRows[seen].push_back(built->group);
    } else if (seen < staying.size() && staying[seen] == built->group) {
      ++seen;
    } else {
      inOrder = false;
    }
  }
  inOrder = inOrder && seen == staying.size();
  std::vector<size_t> taken(freeRows.size(), 0);
  std::vector<Group*> waiting;
  for (const auto& [group, at] : coming) {
    if (inOrder && taken[at] < freeRows[at].size()) {
      reuses.push_back(RowReuse{group, freeRows[at][taken[at]++], false});
    } else {
      waiting.push_back(group);
    }
  }
  auto next = waiting.begin();
  for (size_t at = 0; at < freeRows.size() && next != waiting.end(); ++at) {
    for (size_t i = taken[at]; i < freeRows[at].size() && next != waiting.end(); ++i) {
      reuses.push_back(RowReuse{*next++, freeRows[at][i], true});
    }
  }
  return reuses;
}

// The group's row goes; a gap holds its place at the height it had.
void TaskListScreen::_unbuildGroup(Section& section, Group& group) {
  if (!group.row) return;
  group.clearBody();
  if (group.row->listed) {
    section.list->remove(*group.row);
    group.row->listed = false;
    std::erase(section.rows, group.row.get());
  }
  group.row.reset();
}

// A built row stays while it holds the keyboard focus, its sub-todos show (no other row tells its
// height) or it has not been measured yet.
bool TaskListScreen::_keepsBuilt(const Section& section, const Group& group, Gtk::Widget* focus) const {
  if (_opensBuilt(section, group) || group.knownHeight <= 0 || !_rowHeights.count(group.shape)) return true;
  return focus && group.row && (focus == group.row.get() || focus->is_ancestor(*group.row));
}

int TaskListScreen::_rowHeight(int shape) const {
  auto found = _rowHeights.find(shape);
  if (found != _rowHeights.end()) return found->second;
  return shape & 1 ? kTwoLineRow : kOneLineRow;
}

// An unbuilt group's height: its own as last built at this width, else its shape's.
int TaskListScreen::_heightOf(const Group& group) const {
  if (group.knownHeight > 0 && group.knownWidth == _sections.get_allocated_width()) return group.knownHeight;
  return _rowHeight(group.shape);
}

// Builds the groups near the visible part of the list and unbuilds those far from it, then
// brings the gaps to the height of what they stand for.
void TaskListScreen::_fillVisible() {
  if (!_built) return;
  Glib::RefPtr<Gtk::Adjustment> scroll = _scroll.get_vadjustment();
  const double page = scroll->get_page_size();
  double top = 0, bottom = kReachWithoutSize;
  double keepTop = 0, keepBottom = kReachWithoutSize * (1 + kPagesKept);
  if (page > 1) {
    top = scroll->get_value() - kPagesAround * page;
    bottom = scroll->get_value() + (1 + kPagesAround) * page;
    keepTop = scroll->get_value() - kPagesKept * page;
    keepBottom = scroll->get_value() + (1 + kPagesKept) * page;
  }
  Gtk::Window* window = _dragging ? nullptr : _window();
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  bool changed = false;
  std::set<int> sampled;  // shapes whose height is known or being measured
  for (const auto& [shape, height] : _rowHeights) sampled.insert(shape);
  double y = 0;
  for (bool future : {false, true}) {
    Section* section = _built->sections[future].get();
    if (!section || !section->filled) continue;
    if (future && !_view.futureExpanded()) {
      if (section->unplaced) {
        _placeRows(*section);
        changed = true;
      }
      continue;
    }
    // A list not yet laid out has no place (its windows may sit anywhere meanwhile).
    int listX = 0, listY = 0;
    if (section->list->get_allocated_height() > 1 &&
        section->list->translate_coordinates(_sections, 0, 0, listX, listY)) {
      y = listY;
    } else {
      y += kTitleHeight;
    }
    std::vector<Group*> build, unbuild;
    std::vector<Group*> staying;  // built rows in the list that stay, in order
    std::vector<std::pair<Group*, size_t>> coming;  // to build, by the staying rows before it
    for (Group* group : section->ordered) {
      double height = 0;
      if (group->row) {
        const int allocated = group->row->get_allocated_height();
        height = allocated > 1 ? allocated : _heightOf(*group);
        sampled.insert(group->shape);
        const bool far = y + height < keepTop || y > keepBottom;
        if (far && !_dragging && !_keepsBuilt(*section, *group, focus)) {
          unbuild.push_back(group);
        } else if (group->row->listed) {
          staying.push_back(group);
        }
      } else {
        height = _heightOf(*group);
        // Near the visible part, or the first of a shape not measured yet (so that the gaps
        // soon get their true height and the list does not shift when rows are built).
        if ((y + height >= top && y <= bottom) || sampled.insert(group->shape).second) {
          build.push_back(group);
          coming.emplace_back(group, staying.size());
        }
      }
      y += height + 1;  // and the divider
    }
    for (const RowReuse& reuse : _rowsToReuse(*section, coming, unbuild, staying)) _takeOver(*section, reuse);
    for (Group* group : unbuild) _unbuildGroup(*section, *group);
    for (Group* group : build) _buildGroup(*section, *group);
    if (!build.empty() || !unbuild.empty() || section->unplaced) {
      _placeRows(*section);
      changed = true;
    } else {
      _sizeGaps(*section);
    }
  }
  if (changed || !_indexed) _indexTiles();
}

// The keyboard moves the cursor among the list's rows: the group a move goes to (the next or
// previous one, the first or the last) is built first, so that the move lands on it and not
// past a gap. A page's move is made here (true): the list would look the row up by the places
// rows had at the last layout, which rows just made and the gaps they split do not have yet.
bool TaskListScreen::_beforeCursorMove(Section& section, GtkMovementStep step, int count) {
  if (section.ordered.empty() || count == 0) return false;
  size_t target = 0;
  const Group* from = nullptr;
  if (step == GTK_MOVEMENT_BUFFER_ENDS) {
    target = count < 0 ? 0 : section.ordered.size() - 1;
  } else if (step == GTK_MOVEMENT_DISPLAY_LINES || step == GTK_MOVEMENT_PAGES) {
    Gtk::Window* window = _window();
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    for (Gtk::Widget* at = focus; at && !from; at = at->get_parent()) {
      if (auto* row = dynamic_cast<GroupRow*>(at)) from = row->group;
    }
    if (!from) return false;
    long moved = count;
    if (step == GTK_MOVEMENT_PAGES) {
      const double page = _scroll.get_vadjustment()->get_page_size();
      moved = count * std::max<long>(1, static_cast<long>(page / std::max(1, _heightOf(*from))));
    }
    const long to = static_cast<long>(from->position) + moved;
    if (to < 0 || to >= static_cast<long>(section.ordered.size())) {
      if (step == GTK_MOVEMENT_DISPLAY_LINES) return false;  // the list lets the focus go on
      target = to < 0 ? 0 : section.ordered.size() - 1;
    } else {
      target = static_cast<size_t>(to);
    }
  } else {
    return false;
  }
  Group& group = *section.ordered[target];
  if (!group.row) {
    _buildGroup(section, group);
    _placeRows(section);
    _indexTiles();
  }
  if (step != GTK_MOVEMENT_PAGES || &group == from) return false;
  group.row->grab_focus();
  return true;
}

// Once per turn of the main loop, however often the list scrolls or changes its size.
void TaskListScreen::_queueFill() {
  if (_fillQueued) return;
  _fillQueued = true;
  postToMainLoop(
      [this, alive = std::weak_ptr<bool>(_alive)] {
        if (alive.expired()) return;
        _fillQueued = false;
        if (_built) _settlingOnFailure([this] { _fillVisible(); });
      },
      PostPriority::high, "todo tab");
}

// A group's sub-todo rows, made the first time they are shown.
void TaskListScreen::_fillChildren(Group& group, bool future) {
  if (group.childList) return;
  auto& childList = group.make<Gtk::ListBox>();
  childList.set_selection_mode(Gtk::SELECTION_NONE);
  childList.set_activate_on_single_click(false);
  childList.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (auto* tile = dynamic_cast<TaskTile*>(row->get_child())) _open(tile->todo());
  });
  _enableDrop(childList, group.id, [&childList](int y) {
    const size_t count = childList.get_children().size();
    Gtk::ListBoxRow* row = childList.get_row_at_y(y);
    if (!row) return std::pair<size_t, size_t>(count, count);
    const Gtk::Allocation area = row->get_allocation();
    const size_t index = static_cast<size_t>(row->get_index()) + (y > area.get_y() + area.get_height() / 2 ? 1 : 0);
    return std::pair<size_t, size_t>(index, count);
  });
  for (const TaskRow& child : *_rowsOf(group.id).children) {
    TaskTile& childTile = _makeTile(group, child, {}, true, future, false);
    group.childTiles.push_back(&childTile);
    childList.append(childTile);
    _enableDrag(
        childTile,
        [&childTile, &childList] {
          size_t index = 0;
          for (auto* row : childList.get_children()) {
            auto* listRow = dynamic_cast<Gtk::ListBoxRow*>(row);
            if (listRow && childTile.is_ancestor(*listRow)) break;
            ++index;
          }
          return index;
        },
        group.id);
  }
  group.childList = &childList;
  group.revealer->add(childList);
  childList.show_all();
  group.revealer->show();
}

TaskListScreen::Group* TaskListScreen::_group(const std::string& id, bool* future) {
  if (!_built) return nullptr;
  for (bool f : {false, true}) {
    Section* section = _built->sections[f].get();
    if (!section) continue;
    auto found = section->groups.find(id);
    if (found == section->groups.end()) continue;
    if (future) *future = f;
    return found->second.get();
  }
  return nullptr;
}

void TaskListScreen::_toggleChildren(bool future, const std::string& parentId) {
  bool inFuture = false;
  Group* group = _group(parentId, &inFuture);
  if (!group || !group->revealer || inFuture != future) return;
  _view.toggleChildren(future, parentId);
  const bool shown = _view.childrenShown(future, parentId);
  if (shown) _fillChildren(*group, future);
  group->tile->setChildrenShown(shown);
  group->revealer->set_reveal_child(shown);
  _indexTiles();
}

void TaskListScreen::_indexTiles() {
  Built& built = *_built;
  built.tiles.clear();
  built.order.clear();
  for (auto& section : built.sections) {
    if (!section) continue;
    for (Group* group : section->ordered) {
      if (!group->tile) continue;
      built.tiles[group->id] = group->tile;
      built.order.push_back(group->tile);
      for (TaskTile* child : group->childTiles) {
        built.tiles[child->todo().id] = child;
        built.order.push_back(child);
      }
    }
  }
  _indexed = true;
}

void TaskListScreen::_complete(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask) {
  std::shared_ptr<TaskRepository> repository = _context.container().read(taskRepoProvider);
  const CompletionDecision decision = decideCompletion(todo, children, isSubtask);
  switch (decision.step) {
    case CompletionStep::uncomplete: detach(repository->uncomplete(todo.id), "uncomplete"); return;
    case CompletionStep::complete: detach(repository->complete(todo.id), "complete"); return;
    case CompletionStep::askFirst: break;
  }
  const auto strings = _context.container().read(stringsProvider);
  const TaskListTexts texts = taskListTexts(*strings);
  Prompt prompt{texts.unfinishedTitle, unfinishedChildrenText(*strings, decision.openChildren),
                {{texts.notYet, PromptButtonStyle::text}, {texts.completeAll, PromptButtonStyle::filled}}};
  auto ask = [](ScreenContext* context, std::shared_ptr<TaskRepository> repository, std::string id,
                Prompt prompt) -> Task<void> {
    const std::optional<int> answer = co_await context->prompter().ask(std::move(prompt));
    if (answer == 1) co_await repository->completeWithChildren(id);
  };
  detach(ask(&_context, std::move(repository), todo.id, std::move(prompt)), "complete with sub-todos");
}

void TaskListScreen::_open(const TaskRow& todo) {
  detach(showTaskEditSheet(_context, {todo, std::nullopt}), "edit sheet");
}

void TaskListScreen::_menu(const TaskRow& todo, const std::string& value) {
  if (value == "pin") {
    detach(_context.container().read(taskRepoProvider)->togglePin(todo.id, !todo.isPinned), "pin");
  } else if (value == "edit") {
    detach(showTaskEditSheet(_context, {todo, std::nullopt}), "edit sheet");
  } else if (value == "add_sub") {
    detach(showTaskEditSheet(_context, {std::nullopt, todo.id}), "sub-todo sheet");
  } else if (value == "delete") {
    detach(deleteTaskWithScope(_context, todo), "delete todo");
  }
}

void TaskListScreen::drop(const std::string& parentId, size_t oldIndex, size_t newIndex) {
  if (!_built) return;
  // The places are those of the rows shown, which stay while a drag runs even when the store
  // has moved on: the order is taken from them, not from the store's newer list. A built row
  // holds the todo it shows; an unbuilt one is read from the store, and one the store no longer
  // has drops out of the count.
  std::vector<TaskRow> shown;
  if (parentId.empty()) {
    const Section* current = _built->sections[0].get();
    if (!current) return;
    shown.reserve(current->ordered.size());
    const size_t oldPlace = oldIndex, newPlace = newIndex;
    for (size_t i = 0; i < current->ordered.size(); ++i) {
      const Group& group = *current->ordered[i];
      if (group.tile) {
        shown.push_back(group.tile->todo());
      } else if (const TaskRow* todo = _rowsOf(group.id, current, group.position).todo) {
        shown.push_back(*todo);
      } else {
        if (i == oldPlace) return;  // the dragged todo is gone
        if (i < oldPlace) --oldIndex;
        if ((i < oldPlace ? i : i - 1) < newPlace) --newIndex;  // counted without the dragged row
      }
    }
  } else if (Group* group = _group(parentId)) {
    for (TaskTile* child : group->childTiles) shown.push_back(child->todo());
  }
  std::optional<std::vector<TaskRow>> ordered = reorderedSiblings(shown, oldIndex, newIndex);
  if (!ordered) return;
  detach(_context.container().read(taskRepoProvider)->reorderSiblings(std::move(*ordered)), "reorder");
}

void TaskListScreen::_enableDrag(TaskTile& tile, std::function<size_t()> index, const std::string& parentId) {
  Gtk::EventBox& handle = tile.handle();
  handle.drag_source_set(rowTargets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  handle.signal_drag_begin().connect([this, &tile](const Glib::RefPtr<Gdk::DragContext>& drag) {
    _dragging = true;
    // The row itself, painted raised, follows the pointer.
    const int w = tile.get_allocated_width(), h = tile.get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    auto cr = Cairo::Context::create(surface);
    cr->set_source_rgba(1, 1, 1, 0.95);
    cr->paint();
    gtk_widget_draw(GTK_WIDGET(tile.gobj()), cr->cobj());
    drag->set_icon(surface);
  });
  handle.signal_drag_data_get().connect(
      [index = std::move(index), parentId](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint,
                                           guint) { data.set(kRowTarget, parentId + "\n" + std::to_string(index())); });
  handle.signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
    _dragging = false;
    if (std::exchange(_renderAfterDrag, false)) {
      postToMainLoop(
          [this, alive = std::weak_ptr<bool>(_alive)] {
            if (!alive.expired()) _render();
          },
          PostPriority::idle, "todo tab");
    }
  });
}

// Where a drop at `y` in a section's list goes: before the group under it, or after it in its
// lower half; within a gap, by the heights of the groups it stands for.
size_t TaskListScreen::_positionAt(const Section& section, int y) const {
  Gtk::ListBoxRow* row = section.list->get_row_at_y(y);
  if (!row) return section.ordered.size();
  const Gtk::Allocation area = row->get_allocation();
  if (auto* built = dynamic_cast<GroupRow*>(row)) {
    return built->group->position + (y > area.get_y() + area.get_height() / 2 ? 1 : 0);
  }
  auto* gap = dynamic_cast<GapRow*>(row);
  if (!gap) return section.ordered.size();
  int at = area.get_y();
  for (size_t i = gap->first; i < gap->first + gap->count; ++i) {
    const int height = _heightOf(*section.ordered[i]);
    if (y <= at + height) return i + (y > at + height / 2 ? 1 : 0);
    at += height + 1;
  }
  return gap->first + gap->count;
}

void TaskListScreen::_enableDrop(Gtk::ListBox& list, const std::string& parentId,
                                 std::function<std::pair<size_t, size_t>(int)> placeAt) {
  list.drag_dest_set(rowTargets(), Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
  list.signal_drag_data_received().connect([this, parentId, placeAt = std::move(placeAt)](
                                               const Glib::RefPtr<Gdk::DragContext>& drag, int, int y,
                                               const Gtk::SelectionData& data, guint, guint time) {
    const std::string text = data.get_data_as_string();
    const size_t split = text.find('\n');
    // Only a row of this same list may land here.
    if (split == std::string::npos || text.substr(0, split) != parentId) {
      drag->drag_finish(false, false, time);
      return;
    }
    const size_t oldIndex = std::stoul(text.substr(split + 1));
    auto [index, count] = placeAt(y);
    if (index > oldIndex) --index;  // counted without the dragged row
    const size_t newIndex = std::min(index, count == 0 ? 0 : count - 1);
    drag->drag_finish(true, false, time);
    runGuarded("todo drop", [&] { drop(parentId, oldIndex, newIndex); });
  });
}

}  // namespace kelvara
