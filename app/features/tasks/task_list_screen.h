#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/event_stream.h"
#include "app/core/ui/on_screen_spinner.h"
#include "app/features/tasks/task_list_model.h"
#include "app/features/tasks/task_tile.h"

namespace Gtk {
class CssProvider;
class ListBox;
class Window;
}  // namespace Gtk

namespace kelvara {

class AddTaskBar;
class ScreenContext;

// The todo tab: the add bar over the "Current" and "Future" sections of open top-level todos,
// each with its sub-todos. Completion, pins, order, edits and deletes go to the repository or
// the edit sheet; the tab shows what the store delivers and keeps only its view state.
// A group's row is made when it comes near the visible part of the list and goes again when it is
// far from it; the groups between made rows are one empty row of their height. A long list costs
// what is seen, and an update what changed.
class TaskListScreen : public Gtk::Box {
 public:
  explicit TaskListScreen(ScreenContext& context);
  ~TaskListScreen() override;

  AddTaskBar& addBar() { return *_bar; }
  // "loading", "error" or "data".
  std::string state() const { return _states.get_visible_child_name(); }
  Gtk::Label& errorLine() { return _error; }
  Gtk::ScrolledWindow& scroller() { return _scroll; }
  // The tile of that todo, or null (also while its row is far from the visible part).
  TaskTile* tile(const std::string& id);
  std::vector<TaskTile*> tiles() const;
  Gtk::Label* sectionTitle(bool future);
  // The todos of a section's rows in the list's own order, made or not.
  std::vector<std::string> rowIds(bool future) const;
  Gtk::Widget* futureToggle() { return _futureToggle; }
  const TaskListViewState& viewState() const { return _view; }

  // A drop in a reorderable list: the Current section's top level (`parentId` empty) or one
  // parent's sub-todos, from `oldIndex` to `newIndex` counted without the item.
  void drop(const std::string& parentId, size_t oldIndex, size_t newIndex);

 private:
  struct Owner;
  struct TileLook;
  struct SectionRow;
  struct GroupRow;
  struct GapRow;
  struct Group;
  struct Section;
  struct Built;
  // The keyboard focus in the list, by todo, kept across a rebuild of its row.
  struct FocusSpot {
    std::string todoId;
    std::optional<TaskTile::Part> part;  // none: the row itself
  };
  // A group's rows as the list delivered them; a null todo when it is not there.
  struct DeliveredRows {
    const TaskRow* todo = nullptr;
    const std::vector<TaskRow>* children = nullptr;
  };
  DeliveredRows _rowsOf(const std::string& id, const Section* section = nullptr, size_t position = 0) const;
  void _render();
  void _settlingOnFailure(const std::function<void()>& update);
  Gtk::Window* _window();
  std::optional<FocusSpot> _focusSpot();
  void _refocus(const FocusSpot& spot);
  std::vector<std::string> _tileIds() const;  // the made tiles, in list order
  void _open(const TaskRow& todo);
  void _complete(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask);
  void _menu(const TaskRow& todo, const std::string& value);
  void _syncSection(bool future, const std::vector<TaskRow>& todos);
  void _dropSection(std::unique_ptr<Section>& section);
  std::unique_ptr<Section> _makeSection(bool future);
  void _packSection(Section& section);
  void _syncGroups(Section& section);
  std::vector<TileLook> _looksOf(const TaskRow& todo, const std::vector<TaskRow>& children, const DateTime& now) const;
  DateTime _now() const;
  std::unique_ptr<Group> _makeGroup(Section& section, const TaskRow& todo, const std::vector<TaskRow>& children,
                                    bool overdue);
  void _updateGroup(Section& section, Group& group, const TaskRow& todo, const std::vector<TaskRow>& children,
                    bool overdue);
  bool _opensBuilt(const Section& section, const Group& group) const;
  void _buildGroup(Section& section, Group& group);
  void _lookNow(const Section& section, Group& group, const TaskRow& todo, const std::vector<TaskRow>& children);
  void _addChildren(const Section& section, Group& group, const TaskRow& todo, const std::vector<TaskRow>& children);
  // A built row that goes far from the visible part, handed to a group that comes near it.
  struct RowReuse {
    Group* group;
    Group* donor;
    bool moves;  // the row leaves its place in the list for the group's
  };
  void _takeOver(Section& section, const RowReuse& reuse);
  void _refill(const Section& section, Group& group, const TaskRow& todo, const std::vector<TaskRow>& children);
  std::vector<RowReuse> _rowsToReuse(const Section& section, const std::vector<std::pair<Group*, size_t>>& coming,
                                     const std::vector<Group*>& leaving, const std::vector<Group*>& staying) const;
  void _unbuildGroup(Section& section, Group& group);
  bool _keepsBuilt(const Section& section, const Group& group, Gtk::Widget* focus) const;
  void _placeRows(Section& section);
  void _sizeGaps(Section& section);
  size_t _positionAt(const Section& section, int y) const;
  bool _beforeCursorMove(Section& section, GtkMovementStep step, int count);
  int _rowHeight(int shape) const;
  int _heightOf(const Group& group) const;
  void _fillVisible();
  void _queueFill();
  TaskTile::Inputs _tileInputs(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask,
                               bool future, bool overdue) const;
  TaskTile::Actions _tileActions(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask,
                                 bool future);
  TaskTile& _makeTile(Owner& owner, const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask,
                      bool future, bool overdue);
  void _fillChildren(Group& group, bool future);
  void _toggleChildren(bool future, const std::string& parentId);
  Group* _group(const std::string& id, bool* future = nullptr);
  void _indexTiles();
  void _enableDrag(TaskTile& tile, std::function<size_t()> index, const std::string& parentId);
  // `placeAt` gives the place a drop at a height goes to and the number of rows.
  void _enableDrop(Gtk::ListBox& list, const std::string& parentId,
                   std::function<std::pair<size_t, size_t>(int)> placeAt);

  ScreenContext& _context;
  Glib::RefPtr<Gtk::CssProvider> _css;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::unique_ptr<AddTaskBar> _bar;
  Gtk::Stack _states;
  OnScreenSpinner _spinner;
  Gtk::Label _error;
  Gtk::ScrolledWindow _scroll;
  Gtk::Box _sections{Gtk::ORIENTATION_VERTICAL, 4};
  std::unique_ptr<Built> _built;
  Gtk::Widget* _futureToggle = nullptr;
  TaskListViewState _view;
  bool _dragging = false;
  bool _renderAfterDrag = false;
  bool _fillQueued = false;
  bool _indexed = false;  // tiles() and tile() match the groups
  // A made row's height by its shape, as last measured (kept across languages: the buttons
  // set a row's height more than its texts do).
  std::map<int, int> _rowHeights;
  std::vector<Subscription> _watches;
};

}  // namespace kelvara
