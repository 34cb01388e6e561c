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
constexpr double kPagesAround = 1;
constexpr int kReachWithoutSize = 1400;
// A row's height before any row of its shape was measured: one line, or two.
constexpr int kOneLineRow = 46;
constexpr int kTwoLineRow = 72;
// The title line above a section's rows, when the list has no place yet.
constexpr int kTitleHeight = 32;

// A change that adds or removes more rows than this fills the list anew.
constexpr size_t kRefillRows = 8;

// Takes a widget off its parent for the lifetime of this, and puts it back at its place.
class OffScreen {
 public:
  explicit OffScreen(Gtk::Widget& widget) : _widget(widget), _parent(widget.get_parent()) {
    if (!_parent) return;
    if (auto* box = dynamic_cast<Gtk::Box*>(_parent)) {
      _position = box->child_property_position(widget).get_value();
      _expand = box->child_property_expand(widget).get_value();
      _fill = box->child_property_fill(widget).get_value();
      _padding = box->child_property_padding(widget).get_value();
    }
    _parent->remove(widget);
  }
  ~OffScreen() {
    if (!_parent) return;
    if (auto* box = dynamic_cast<Gtk::Box*>(_parent)) {
      box->pack_start(_widget, _expand, _fill, _padding);
      box->reorder_child(_widget, _position);
    } else {
      _parent->add(_widget);
    }
  }
  OffScreen(const OffScreen&) = delete;
  OffScreen& operator=(const OffScreen&) = delete;

 private:
  Gtk::Widget& _widget;
  Gtk::Container* _parent;
  int _position = 0;
  bool _expand = false, _fill = false;
  guint _padding = 0;
};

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

// A group's row in its section's list: the list sorts its rows by their place.
struct TaskListScreen::GroupRow final : Gtk::ListBoxRow {
  size_t position = 0;
  Group* group = nullptr;
};

// What a tile shows besides its row; a built group is kept across lists while its own and its
// sub-todos' rows and looks stay. The rows are the group's own, not copied here: a long list
// holds each row once.
struct TaskListScreen::TileLook {
  DeadlineTone tone;
  std::optional<std::string> reminder;
  bool operator==(const TileLook&) const = default;
};

// One todo with its sub-todos: a row of its section's list. Until it is built, the row is empty
// and as high as a built row of its shape. The row stays while the todo stays in its section;
// the widgets inside it (owned here) are made anew when what it shows changes.
struct TaskListScreen::Group : Owner {
  std::string id;
  std::vector<TileLook> looks;  // the todo's, then its sub-todos', as built
  bool overdue = false;
  TaskRow todo;
  std::vector<TaskRow> children;
  int shape = 0;      // rows of one shape are equally high
  int requested = 0;  // the empty row's height
  std::unique_ptr<GroupRow> row;
  Gtk::Box* body = nullptr;  // null until built
  TaskTile* tile = nullptr;
  Gtk::Revealer* revealer = nullptr;   // none without sub-todos
  Gtk::ListBox* childList = nullptr;   // made when first shown
  std::vector<TaskTile*> childTiles;

  // The widgets inside the row go; the row stays, empty.
  void unbuild() {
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
  std::unordered_map<std::string, std::unique_ptr<Group>> groups;
  std::vector<Group*> ordered;  // by position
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
  for (int i = 0; Gtk::ListBoxRow* row = section->list->get_row_at_index(i); ++i) {
    ids.push_back(static_cast<GroupRow*>(row)->group->id);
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
  _groups = container.read(taskGroupsProvider);
  _view.prune(_groups);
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
  _syncSection(false, _groups.current);
  _syncSection(true, _groups.future);
  _states.set_visible_child("data");
  _indexed = false;  // groups may have gone
  _fillVisible();
  if (!focused) return;
  if (tile(focused->todoId)) {
    _refocus(*focused);
  } else if (auto next = focusAfterLeaving(rowsBefore, _tileIds(), focused->todoId)) {
    // The focused todo left the list (completed by its circle): the focus goes on with its neighbour.
    _refocus(FocusSpot{*next, focused->part ? focused->part : std::optional(TaskTile::Part::circle)});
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
  } else if (Group* group = _group(spot.todoId)) {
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
  if (made) _packSection(section);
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
    if (Group* group = static_cast<GroupRow*>(row)->group) _open(group->todo);
  });
  // Rows keep their widgets when the order changes: the list sorts them by position.
  list.set_sort_func([](Gtk::ListBoxRow* a, Gtk::ListBoxRow* b) {
    const size_t pa = static_cast<GroupRow*>(a)->position, pb = static_cast<GroupRow*>(b)->position;
    return pa < pb ? -1 : pa > pb ? 1 : 0;
  });
  // A thin divider between consecutive groups.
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
      if (open && !section.filled) runGuarded("future section", [&] { _syncGroups(section); });
      _fillVisible();
      arrow->set_from_icon_name(open ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_MENU);
      body.set_reveal_child(open);
    });
    _futureToggle = &toggle;
    section.packed = {&toggle, &body};
  } else {
    title.set_margin_start(8);
    title.set_margin_top(8);
    _enableDrop(list, "");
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

// The rows follow the delivered todos at a cost that grows with what changed: kept rows stay
// in the list (rebuilt in place when what they show changed), rows that left go, new rows go
// in at their places in list order, so that the list never re-sorts or re-styles rows that did
// not move.
void TaskListScreen::_syncGroups(Section& section) {
  static const std::vector<TaskRow> kNone;
  section.filled = true;
  const std::vector<TaskRow>& todos = section.future ? _groups.future : _groups.current;
  for (Group* group : section.ordered) group->row->position = SIZE_MAX;  // not placed yet
  std::unordered_map<std::string, std::unique_ptr<Group>> next;
  next.reserve(todos.size());
  std::vector<Group*> ordered;
  ordered.reserve(todos.size());
  std::vector<Group*> added;  // in list order
  for (size_t i = 0; i < todos.size(); ++i) {
    const TaskRow& todo = todos[i];
    auto found = _groups.childrenByParent.find(todo.id);
    const std::vector<TaskRow>& children = found == _groups.childrenByParent.end() ? kNone : found->second;
    const bool overdue = !section.future && _groups.overdueIds.count(todo.id) > 0;
    std::unique_ptr<Group> group;
    auto old = section.groups.find(todo.id);
    if (old != section.groups.end()) {
      group = std::move(old->second);
      section.groups.erase(old);
      _updateGroup(section, *group, todo, children, overdue);
    } else {
      group = _makeGroup(section, todo, children, overdue);
      added.push_back(group.get());
    }
    group->row->position = i;
    ordered.push_back(group.get());
    next.emplace(todo.id, std::move(group));
  }
  // Kept rows that changed their order (a drop, a pin) make the list sort again; otherwise the
  // new rows find their places among them as they go in.
  bool moved = false;
  size_t last = 0;
  for (Group* group : section.ordered) {
    const size_t position = group->row->position;
    if (position == SIZE_MAX) continue;  // left the section
    if (position < last) moved = true;
    last = position;
  }
  // A row put into or taken out of the middle of a long list restyles every row after it. More
  // than a few such rows and the list is filled again, off screen, from its end: the rows taken
  // out from the last, then all put in in order.
  if (added.size() + section.groups.size() > kRefillRows) {
    OffScreen away(*section.list);
    std::vector<Gtk::Widget*> rows = section.list->get_children();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) section.list->remove(**row);
    section.groups = std::move(next);
    section.ordered = std::move(ordered);
    for (Group* group : section.ordered) section.list->insert(*group->row, -1);
    return;
  }
  for (auto& [id, gone] : section.groups) section.list->remove(*gone->row);
  section.groups = std::move(next);
  section.ordered = std::move(ordered);
  if (moved) section.list->invalidate_sort();
  for (Group* group : added) section.list->insert(*group->row, -1);
}

// A kept group takes the delivered todo. An empty row only changes its height; a built row that
// shows something else is built again at once (it is likely on screen).
void TaskListScreen::_updateGroup(Section& section, Group& group, const TaskRow& todo,
                                  const std::vector<TaskRow>& children, bool overdue) {
  const bool same = group.todo == todo && group.children == children && group.overdue == overdue;
  if (same && (!group.body || _looksOf(todo, children, _built->now) == group.looks)) return;
  group.todo = todo;
  group.children = children;
  group.overdue = overdue;
  group.shape = rowShape(todo, children, overdue, todo.reminderAt.has_value());
  const bool wasBuilt = group.body != nullptr;
  group.unbuild();
  if (wasBuilt || _opensBuilt(section, group)) _buildGroup(section, group);
}

// Open sub-todos make a row whose height no other row tells: it is built at once.
bool TaskListScreen::_opensBuilt(const Section& section, const Group& group) const {
  return !group.children.empty() && _view.childrenShown(section.future, group.id);
}

TaskTile& TaskListScreen::_makeTile(Owner& owner, const TaskRow& todo, const std::vector<TaskRow>& children,
                                    bool isSubtask, bool future, bool overdue) {
  const bool shown = !isSubtask && !children.empty() && _view.childrenShown(future, todo.id);
  const bool draggable = isSubtask || !future;
  TaskTile::Inputs inputs{todo, children, isSubtask, overdue, shown, draggable};
  TaskTile::Actions actions;
  actions.onComplete = [this, todo, children, isSubtask] { _complete(todo, children, isSubtask); };
  actions.onOpen = [this, todo] { _open(todo); };
  actions.onToggleChildren = [this, future, id = todo.id] { _toggleChildren(future, id); };
  actions.onPin = [this, todo] {
    detach(_context.container().read(taskRepoProvider)->togglePin(todo.id, !todo.isPinned), "pin");
  };
  actions.onMenu = [this, todo](const std::string& value) { _menu(todo, value); };
  return owner.make<TaskTile>(*_built->strings, _built->clock, std::move(inputs), std::move(actions), _now());
}

DateTime TaskListScreen::_now() const {
  return DateTime::localFromInstant(_context.container().read(clockProvider)->now());
}

std::unique_ptr<TaskListScreen::Group> TaskListScreen::_makeGroup(Section& section, const TaskRow& todo,
                                                                   const std::vector<TaskRow>& children,
                                                                   bool overdue) {
  auto group = std::make_unique<Group>();
  group->id = todo.id;
  group->todo = todo;
  group->children = children;
  group->overdue = overdue;
  group->shape = rowShape(todo, children, overdue, todo.reminderAt.has_value());
  group->row = std::make_unique<GroupRow>();
  GroupRow& row = *group->row;
  row.group = group.get();
  row.set_activatable(true);
  // Enter on the focused row itself (not on a control inside it) opens the todo.
  row.signal_key_press_event().connect(
      [this, &row](GdkEventKey* event) {
        const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                           event->keyval == GDK_KEY_ISO_Enter;
        if (!enter || !row.has_focus()) return false;
        _open(row.group->todo);
        return true;
      },
      false);
  // The first built row of each shape measures the rows still empty; not while its sub-todos
  // show or slide open or closed.
  row.signal_size_allocate().connect([this, &row](Gtk::Allocation& area) {
    const Group& built = *row.group;
    if (!built.body) return;
    const Gtk::Revealer* children = built.revealer;
    if (!children || (!children->get_reveal_child() && !children->get_child_revealed())) {
      _rowHeights[built.shape] = area.get_height();
    }
  });
  if (_opensBuilt(section, *group)) _buildGroup(section, *group);
  row.show();
  return group;
}

void TaskListScreen::_buildGroup(Section& section, Group& group) {
  if (group.body) return;
  const TaskRow& todo = group.todo;
  const std::vector<TaskRow>& children = group.children;
  Gtk::ListBoxRow& row = *group.row;
  // A row made after the list came (scrolled near, opened) shows the time it is made at: its
  // deadline colour, reminder text and overdue badge. Its section stays the list's.
  const DateTime now = _now();
  if (now != _built->now) {
    group.overdue = !section.future && splitByDeadline({todo}, now).overdueIds.count(todo.id) > 0;
    group.shape = rowShape(todo, children, group.overdue, todo.reminderAt.has_value());
  }
  group.looks = _looksOf(todo, children, now);
  auto& box = group.make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  group.body = &box;
  TaskTile& tile = _makeTile(group, todo, children, false, section.future, group.overdue);
  group.tile = &tile;
  box.pack_start(tile, Gtk::PACK_SHRINK);
  if (!section.future) _enableDrag(tile, *section.list, "");
  if (!children.empty()) {
    auto& revealer = group.make<Gtk::Revealer>();
    revealer.set_name("children-" + todo.id);
    revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    // Hidden (so without windows of its own) until its sub-todos are first shown.
    revealer.set_no_show_all(true);
    group.revealer = &revealer;
    box.pack_start(revealer, Gtk::PACK_SHRINK);
    if (_view.childrenShown(section.future, todo.id)) _fillChildren(group, section.future);
    revealer.set_reveal_child(_view.childrenShown(section.future, todo.id));
  }
  row.set_size_request(-1, -1);
  group.requested = 0;
  row.add(box);
  box.show_all();
}

int TaskListScreen::_rowHeight(int shape) const {
  auto found = _rowHeights.find(shape);
  if (found != _rowHeights.end()) return found->second;
  return shape & 1 ? kTwoLineRow : kOneLineRow;
}

// Builds the rows near the visible part of the list, and brings the empty rows to the height
// their shape was last measured at.
void TaskListScreen::_fillVisible() {
  if (!_built) return;
  Glib::RefPtr<Gtk::Adjustment> scroll = _scroll.get_vadjustment();
  const double page = scroll->get_page_size();
  double top = 0, bottom = kReachWithoutSize;
  if (page > 1) {
    top = scroll->get_value() - kPagesAround * page;
    bottom = scroll->get_value() + (1 + kPagesAround) * page;
  }
  bool built = false;
  std::set<int> sampled;  // shapes whose height is known or being measured
  for (const auto& [shape, height] : _rowHeights) sampled.insert(shape);
  double y = 0;
  for (bool future : {false, true}) {
    Section* section = _built->sections[future].get();
    if (!section || !section->filled) continue;
    if (future && !_view.futureExpanded()) continue;
    // A list not yet laid out has no place (its windows may sit anywhere meanwhile).
    int listX = 0, listY = 0;
    if (section->list->get_allocated_height() > 1 &&
        section->list->translate_coordinates(_sections, 0, 0, listX, listY)) {
      y = listY;
    } else {
      y += kTitleHeight;
    }
    for (Group* group : section->ordered) {
      double height = 0;
      if (group->body) {
        const int allocated = group->row->get_allocated_height();
        height = allocated > 1 ? allocated : _rowHeight(group->shape);
        sampled.insert(group->shape);
      } else {
        const int estimate = _rowHeight(group->shape);
        if (estimate != group->requested) {
          group->requested = estimate;
          group->row->set_size_request(-1, estimate);
        }
        height = estimate;
        // Near the visible part, or the first of a shape not measured yet (so that the empty
        // rows soon get their true height and the list does not shift when they are built).
        if ((y + height >= top && y <= bottom) || sampled.insert(group->shape).second) {
          _buildGroup(*section, *group);
          built = true;
        }
      }
      y += height + 1;  // and the divider
    }
  }
  if (built || !_indexed) _indexTiles();
}

// Once per turn of the main loop, however often the list scrolls or changes its size.
void TaskListScreen::_queueFill() {
  if (_fillQueued) return;
  _fillQueued = true;
  postToMainLoop(
      [this, alive = std::weak_ptr<bool>(_alive)] {
        if (alive.expired()) return;
        _fillQueued = false;
        _fillVisible();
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
  _enableDrop(childList, group.id);
  for (const TaskRow& child : group.children) {
    TaskTile& childTile = _makeTile(group, child, {}, true, future, false);
    group.childTiles.push_back(&childTile);
    childList.append(childTile);
    _enableDrag(childTile, childList, group.id);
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
  const std::vector<TaskRow>* siblings = nullptr;
  if (parentId.empty()) {
    if (_built->sections[0]) siblings = &_groups.current;
  } else if (Group* group = _group(parentId)) {
    siblings = &group->children;
  }
  if (!siblings) return;
  std::optional<std::vector<TaskRow>> ordered = reorderedSiblings(*siblings, oldIndex, newIndex);
  if (!ordered) return;
  detach(_context.container().read(taskRepoProvider)->reorderSiblings(std::move(*ordered)), "reorder");
}

void TaskListScreen::_enableDrag(TaskTile& tile, Gtk::ListBox& list, const std::string& parentId) {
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
      [&tile, &list, parentId](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        int index = 0;
        for (auto* row : list.get_children()) {
          auto* listRow = dynamic_cast<Gtk::ListBoxRow*>(row);
          if (listRow && tile.is_ancestor(*listRow)) break;
          ++index;
        }
        data.set(kRowTarget, parentId + "\n" + std::to_string(index));
      });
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

void TaskListScreen::_enableDrop(Gtk::ListBox& list, const std::string& parentId) {
  list.drag_dest_set(rowTargets(), Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
  list.signal_drag_data_received().connect([this, &list, parentId](const Glib::RefPtr<Gdk::DragContext>& drag, int,
                                                                   int y, const Gtk::SelectionData& data, guint,
                                                                   guint time) {
    const std::string text = data.get_data_as_string();
    const size_t split = text.find('\n');
    // Only a row of this same list may land here.
    if (split == std::string::npos || text.substr(0, split) != parentId) {
      drag->drag_finish(false, false, time);
      return;
    }
    const size_t oldIndex = std::stoul(text.substr(split + 1));
    const size_t count = list.get_children().size();
    size_t newIndex = count == 0 ? 0 : count - 1;
    if (Gtk::ListBoxRow* row = list.get_row_at_y(y)) {
      Gtk::Allocation area = row->get_allocation();
      size_t index = static_cast<size_t>(row->get_index());
      if (y > area.get_y() + area.get_height() / 2) ++index;  // the lower half drops after it
      if (index > oldIndex) --index;                          // counted without the dragged row
      newIndex = std::min(index, count == 0 ? 0 : count - 1);
    }
    drag->drag_finish(true, false, time);
    runGuarded("todo drop", [&] { drop(parentId, oldIndex, newIndex); });
  });
}

}  // namespace kelvara
