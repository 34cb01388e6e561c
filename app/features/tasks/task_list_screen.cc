#include "app/features/tasks/task_list_screen.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/listbox.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separator.h>

#include <map>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/core/theme_css.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/features/tasks/add_task_bar.h"
#include "app/features/tasks/task_edit_sheet.h"
#include "app/features/tasks/task_groups_provider.h"
#include "app/features/tasks/task_tile.h"
#include "app/l10n/locale_providers.h"

namespace kelvara {
namespace {

constexpr char kRowTarget[] = "application/x-kelvara-todo-row";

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

// The widgets of one delivered list, dropped as a whole when the next one comes.
struct TaskListScreen::Built {
  std::vector<std::unique_ptr<Gtk::Widget>> owned;
  std::map<std::string, TaskTile*> tiles;
  std::vector<TaskTile*> order;
  Gtk::Label* titles[2] = {nullptr, nullptr};
  // The lists that can be reordered, by parent id ("" for the Current section).
  std::map<std::string, std::vector<TaskRow>> siblings;

  template <typename W, typename... Args>
  W& make(Args&&... args) {
    auto widget = std::make_unique<W>(std::forward<Args>(args)...);
    W& ref = *widget;
    owned.push_back(std::move(widget));
    return ref;
  }
};

TaskListScreen::TaskListScreen(ScreenContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), _context(context), _bar(std::make_unique<AddTaskBar>(context)) {
  set_name("task-list-screen");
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

  auto render = [this](const auto&) { runGuarded("todo tab", [this] { _render(); }); };
  _watches.push_back(context.container().watch(taskListProvider, render));
  _watches.push_back(context.container().watch(stringsProvider, render));
}

TaskListScreen::~TaskListScreen() {
  *_alive = false;
  _watches.clear();
}

TaskTile* TaskListScreen::tile(const std::string& id) {
  if (!_built) return nullptr;
  auto found = _built->tiles.find(id);
  return found == _built->tiles.end() ? nullptr : found->second;
}

std::vector<TaskTile*> TaskListScreen::tiles() const { return _built ? _built->order : std::vector<TaskTile*>{}; }

Gtk::Label* TaskListScreen::sectionTitle(bool future) { return _built ? _built->titles[future] : nullptr; }

void TaskListScreen::_render() {
  if (_dragging) {
    _renderAfterDrag = true;  // the list under the pointer stays until the drop
    return;
  }
  ProviderContainer& container = _context.container();
  const auto strings = container.read(stringsProvider);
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
  for (auto* child : _sections.get_children()) _sections.remove(*child);
  _futureToggle = nullptr;
  _built = std::make_unique<Built>();
  _addSection(false, _groups.current);
  _addSection(true, _groups.future);
  _sections.show_all();
  _states.set_visible_child("data");
}

void TaskListScreen::_addSection(bool future, const std::vector<TaskRow>& todos) {
  if (todos.empty()) return;
  const auto strings = _context.container().read(stringsProvider);
  const TaskListTexts texts = taskListTexts(*strings);
  const DateTime now = DateTime::localFromInstant(_context.container().read(clockProvider)->now());
  Built& built = *_built;

  Gtk::Label& title = sectionLabel(kelvara::sectionTitle(future ? texts.future : texts.current, todos.size()));
  title.set_name(future ? "section-future" : "section-current");
  built.titles[future] = &title;
  Gtk::Revealer* body = nullptr;
  if (future) {
    auto& toggle = built.make<Gtk::Button>();
    toggle.set_name("future-toggle");
    toggle.set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    line->pack_start(*Gtk::make_managed<Gtk::Image>(_view.futureExpanded() ? "pan-up-symbolic" : "pan-down-symbolic",
                                                    Gtk::ICON_SIZE_MENU),
                     Gtk::PACK_SHRINK);
    line->pack_start(title, Gtk::PACK_SHRINK);
    toggle.add(*line);
    toggle.signal_clicked().connect([this] {
      _view.toggleFuture();
      Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(_alive)] {
        if (!alive.expired()) runGuarded("future toggle", [this] { _render(); });
      });
    });
    _futureToggle = &toggle;
    _sections.pack_start(toggle, Gtk::PACK_SHRINK);
    body = &built.make<Gtk::Revealer>();
    body->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    body->set_reveal_child(_view.futureExpanded());
    _sections.pack_start(*body, Gtk::PACK_SHRINK);
  } else {
    title.set_margin_start(8);
    title.set_margin_top(8);
    _sections.pack_start(title, Gtk::PACK_SHRINK);
  }

  auto& list = built.make<Gtk::ListBox>();
  list.set_name(future ? "future-list" : "current-list");
  list.set_selection_mode(Gtk::SELECTION_NONE);
  if (future) {
    list.set_opacity(0.6);
    body->add(list);
  } else {
    _sections.pack_start(list, Gtk::PACK_SHRINK);
    built.siblings[""] = todos;
    _enableDrop(list, "");
  }

  auto tileFor = [&](const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask, bool overdue,
                     bool shown, bool draggable) -> TaskTile& {
    TaskTile::Inputs inputs{todo, children, isSubtask, overdue, shown, draggable};
    TaskTile::Actions actions;
    actions.onComplete = [this, todo, children, isSubtask] { _complete(todo, children, isSubtask); };
    actions.onOpen = [this, todo] { detach(showTaskEditSheet(_context, {todo, std::nullopt}), "edit sheet"); };
    actions.onToggleChildren = [this, future, id = todo.id] {
      _view.toggleChildren(future, id);
      Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(_alive)] {
        if (!alive.expired()) runGuarded("sub-todos toggle", [this] { _render(); });
      });
    };
    actions.onPin = [this, todo] {
      detach(_context.container().read(taskRepoProvider)->togglePin(todo.id, !todo.isPinned), "pin");
    };
    actions.onMenu = [this, todo](const std::string& value) { _menu(todo, value); };
    auto& tile = built.make<TaskTile>(*strings, std::move(inputs), std::move(actions), now);
    built.tiles[todo.id] = &tile;
    built.order.push_back(&tile);
    return tile;
  };

  for (size_t i = 0; i < todos.size(); ++i) {
    const TaskRow& todo = todos[i];
    static const std::vector<TaskRow> kNone;
    auto found = _groups.childrenByParent.find(todo.id);
    const std::vector<TaskRow>& children = found == _groups.childrenByParent.end() ? kNone : found->second;
    const bool shown = _view.childrenShown(future, todo.id) && !children.empty();
    auto& group = built.make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    TaskTile& tile = tileFor(todo, children, false, !future && _groups.overdueIds.count(todo.id) > 0, shown, !future);
    group.pack_start(tile, Gtk::PACK_SHRINK);
    if (!future) _enableDrag(tile, list, "");
    if (!children.empty()) {
      auto& revealer = built.make<Gtk::Revealer>();
      revealer.set_name("children-" + todo.id);
      revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
      auto& childList = built.make<Gtk::ListBox>();
      childList.set_selection_mode(Gtk::SELECTION_NONE);
      built.siblings[todo.id] = children;
      _enableDrop(childList, todo.id);
      for (const TaskRow& child : children) {
        TaskTile& childTile = tileFor(child, {}, true, false, false, true);
        childList.append(childTile);
        _enableDrag(childTile, childList, todo.id);
      }
      revealer.add(childList);
      revealer.set_reveal_child(shown);
      group.pack_start(revealer, Gtk::PACK_SHRINK);
    }
    if (i + 1 < todos.size()) group.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    list.append(group);
  }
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
  auto found = _built->siblings.find(parentId);
  if (found == _built->siblings.end()) return;
  std::optional<std::vector<TaskRow>> ordered = reorderedSiblings(found->second, oldIndex, newIndex);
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
      Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(_alive)] {
        if (!alive.expired()) runGuarded("todo tab", [this] { _render(); });
      });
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
