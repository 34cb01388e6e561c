#include "app/features/timer/attribution_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/features/timer/attribution_note.h"

namespace kelvara {
namespace {

using Ids = std::vector<std::string>;
using std::chrono::seconds;

// kStart is one hour before kNow on the same day; kEnd closes a 25-minute session window.
const DateTime kNow = DateTime::local(2025, 3, 5, 15, 0);
const Instant kStart = DateTime::local(2025, 3, 5, 14, 0).instant();
const Instant kEnd = kStart + std::chrono::minutes(25);

// The title equals the id, so titles and ids read alike in expectations.
TaskRow todo(std::string id, std::optional<std::string> parent = std::nullopt, std::optional<std::string> due = std::nullopt) {
  TaskRow row;
  row.id = id;
  row.title = id;
  row.parentId = std::move(parent);
  row.dueDate = std::move(due);
  return row;
}

// Takes the row by value and returns a completed copy.
TaskRow completedAt(TaskRow row, Instant at) {
  row.isCompleted = true;
  row.completedAt = at;
  return row;
}

// Rows shown under an opened parent get a "(child)" suffix, as in "F1(child)".
Ids idsOf(const std::vector<AttributionRow>& rows) {
  Ids ids;
  for (const auto& row : rows) ids.push_back(row.task.id + (row.isChild ? "(child)" : ""));
  return ids;
}

std::vector<TaskRow> openOf(const std::vector<TaskRow>& all) {
  std::vector<TaskRow> open;
  for (const auto& row : all)
    if (!row.isCompleted) open.push_back(row);
  return open;
}

// P has the sub-todos C1, C2 and the completed C3; Q stands alone.
std::vector<TaskRow> family() {
  return {todo("P"), todo("C1", "P"), todo("C2", "P"), completedAt(todo("C3", "P"), kStart), todo("Q")};
}

TEST(AttributionModel, InitialChoicesComeFromTheDraftOrTheTimersTodo) {
  AttributionDraft draft{{"b", "a"}, {"a"}, true, {"P"}, false, {{"a", " note"}}};
  // Selection order b before a is kept as given in the draft.
  const auto fromDraft = AttributionModel::fromDraft(draft);
  EXPECT_EQ(fromDraft.selected(), (Ids{"b", "a"}));
  EXPECT_EQ(fromDraft.markedComplete(), (Ids{"a"}));
  EXPECT_TRUE(fromDraft.futureExpanded());
  EXPECT_FALSE(fromDraft.completedExpanded());
  EXPECT_EQ(fromDraft.expandedParents(), (std::set<std::string>{"P"}));
  // Snapshotting with the same remarks gives back a draft equal to the one it came from.
  EXPECT_EQ(fromDraft.snapshot(draft.remarks), draft);

  struct Case {
    const char* name;
    std::optional<std::string> active;
    std::optional<std::vector<TaskRow>> all;
    Ids selected;
    Ids marked;
  };
  const std::vector<Case> cases = {
      {"no timer todo", std::nullopt, family(), {}, {}},
      {"open timer todo", "Q", family(), {"Q"}, {}},
      {"timer todo completed during the pomodoro", "C3", family(), {"C3"}, {"C3"}},
      {"list still loading", "C3", std::nullopt, {"C3"}, {}},
      {"timer todo gone", "X", family(), {"X"}, {}},
  };
  for (const auto& c : cases) {
    const auto model = AttributionModel::initial(c.active, c.all);
    EXPECT_EQ(model.selected(), c.selected) << c.name;
    EXPECT_EQ(model.markedComplete(), c.marked) << c.name;
    EXPECT_FALSE(model.notLinked()) << c.name;
  }
}

TEST(AttributionModel, ChoicesFollowTheSelectionRulesAndPruneFamilies) {
  using Step = std::function<void(AttributionModel&, const std::optional<std::vector<TaskRow>>&)>;
  // Each step captures its id by value and applies one toggle against the case's list.
  auto choose = [](std::string id) -> Step { return [id](auto& m, const auto& all) { m.toggleSelected(id, all); }; };
  auto mark = [](std::string id) -> Step { return [id](auto& m, const auto& all) { m.toggleMarkedComplete(id, all); }; };
  Step notLinked = [](auto& m, const auto&) { m.chooseNotLinked(); };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool loaded;
    Ids selected;
    Ids marked;
    bool notLinked;
  };
  const std::vector<Case> cases = {
      {"choose in order", {choose("Q"), choose("C1")}, true, {"Q", "C1"}, {}, false},
      {"choose twice unchooses", {choose("Q"), choose("C1"), choose("Q")}, true, {"C1"}, {}, false},
      {"sub-todos of one parent together", {choose("C1"), choose("C2")}, true, {"C1", "C2"}, {}, false},
      {"a sub-todo drops its chosen and marked parent", {mark("P"), choose("C1")}, true, {"C1"}, {}, false},
      {"a parent drops its sub-todos from both sets", {mark("C1"), choose("C2"), choose("Q"), choose("P")}, true,
       {"Q", "P"}, {}, false},
      {"marking a parent drops its sub-todos", {choose("C1"), mark("P")}, true, {"P"}, {"P"}, false},
      {"marking also chooses, at the end", {choose("Q"), mark("C1")}, true, {"Q", "C1"}, {"C1"}, false},
      {"marking a chosen todo keeps its place", {choose("C1"), choose("Q"), mark("C1")}, true, {"C1", "Q"}, {"C1"}, false},
      {"unmarking keeps the choice", {mark("Q"), mark("Q")}, true, {"Q"}, {}, false},
      {"unchoosing a marked todo keeps the mark", {mark("Q"), choose("Q")}, true, {}, {"Q"}, false},
      {"not linked empties both sets", {choose("Q"), mark("C1"), notLinked}, true, {}, {}, true},
      {"not linked tapped again stays", {notLinked, notLinked}, true, {}, {}, true},
      {"any other choice clears not linked", {notLinked, choose("Q")}, true, {"Q"}, {}, false},
      {"marking clears not linked", {notLinked, mark("Q")}, true, {"Q"}, {"Q"}, false},
      {"no pruning while the list loads", {choose("C1"), choose("P")}, false, {"C1", "P"}, {}, false},
  };
  for (const auto& c : cases) {
    // A fresh model for each case, so no choice carries over.
    AttributionModel model;
    const std::optional<std::vector<TaskRow>> all = c.loaded ? std::optional(family()) : std::nullopt;
    for (const auto& step : c.steps) step(model, all);
    EXPECT_EQ(model.selected(), c.selected) << c.name;
    EXPECT_EQ(model.markedComplete(), c.marked) << c.name;
    EXPECT_EQ(model.notLinked(), c.notLinked) << c.name;
    // The guard is on whenever something is chosen, something is marked, or "not linked" is set.
    EXPECT_EQ(model.commitGuard(), !c.selected.empty() || !c.marked.empty() || c.notLinked) << c.name;
  }
  EXPECT_FALSE(AttributionModel().commitGuard());
}

TEST(AttributionModel, RowsShowTheTimersTodoCurrentAndLaterWithOpenedParents) {
  // F is due tomorrow with three open sub-todos; T today; U undated with one sub-todo; D is the
  // timer's todo, completed during the pomodoro.
  std::vector<TaskRow> all = {todo("U"),        todo("U1", "U"),       todo("F", std::nullopt, "2025-03-06"),
                              todo("F1", "F"),  todo("F2", "F"),        todo("F3", "F"),
                              todo("T", std::nullopt, "2025-03-05"),    completedAt(todo("D"), kStart + seconds(60))};
  const AttributionInputs inputs{openOf(all), all, "D", kNow};

  // D was completed during the pomodoro, so it starts chosen and marked.
  AttributionModel model = AttributionModel::initial("D", all);
  auto rows = model.rows(inputs);
  // D leads, then T, due today, then undated U; F, due the next day, goes to the later section.
  EXPECT_EQ(idsOf(rows.current), (Ids{"D", "T", "U"}));
  EXPECT_EQ(rows.current[2].childCount, 1);
  EXPECT_FALSE(rows.current[2].expanded);
  EXPECT_EQ(idsOf(rows.later), (Ids{"F"}));
  EXPECT_EQ(rows.later[0].childCount, 3);
  EXPECT_FALSE(rows.laterOpen);
  EXPECT_TRUE(rows.completed.empty()) << "no window yet";

  // Opening F in the later section adds its three sub-todo rows to the count.
  model.toggleExpandedParent("F");
  rows = model.rows(inputs);
  EXPECT_EQ(idsOf(rows.later), (Ids{"F", "F1(child)", "F2(child)", "F3(child)"}));
  EXPECT_EQ(rows.later.size(), 4u);
  // Closed again so the next check starts from a closed F.
  model.toggleExpandedParent("F");

  // A chosen sub-todo opens its parent and holds the later section open.
  model.toggleSelected("F2", all);
  rows = model.rows(inputs);
  EXPECT_TRUE(rows.laterOpen);
  EXPECT_TRUE(rows.later[0].expanded);
  model.toggleSelected("F2", all);
  // Unchoosing F2 closes the section again, and toggleFutureExpanded opens it by hand.
  EXPECT_FALSE(model.rows(inputs).laterOpen);
  model.toggleFutureExpanded();
  EXPECT_TRUE(model.rows(inputs).laterOpen);

  // The timer's todo still open: no row of its own.
  const AttributionInputs openTimer{openOf(all), all, "T", kNow};
  EXPECT_EQ(idsOf(AttributionModel().rows(openTimer).current), (Ids{"T", "U"}));
  // While the list loads there are no todo rows and no timer's row.
  const AttributionInputs loading{{}, std::nullopt, "D", kNow};
  const auto none = model.rows(loading);
  EXPECT_TRUE(none.current.empty() && none.later.empty() && none.completed.empty());
}

TEST(AttributionModel, CompletedRowsAreThoseDoneInsideTheSessionBoundsIncluded) {
  const std::vector<TaskRow> all = {
      completedAt(todo("before"), kStart - seconds(1)), completedAt(todo("atStart"), kStart),
      completedAt(todo("P"), kStart + seconds(30)),     completedAt(todo("child", "P"), kEnd),
      completedAt(todo("after"), kEnd + seconds(1)),    completedAt(todo("timer"), kStart + seconds(5)),
      todo("open")};
  const AttributionInputs inputs{openOf(all), all, "timer", kNow};
  AttributionModel model;
  // The window from kStart to kEnd, both ends included.
  model.setSessionWindow(kStart, kEnd);
  auto rows = model.rows(inputs);
  EXPECT_EQ(idsOf(rows.completed), (Ids{"atStart", "P", "child(child)"}));
  EXPECT_EQ(idsOf(rows.current), (Ids{"timer", "open"}));
  EXPECT_FALSE(rows.completedOpen);
  model.toggleMarkedComplete("child", all);
  // Marking a completed row opens its section.
  EXPECT_TRUE(model.rows(inputs).completedOpen);

  AttributionModel noWindow;
  // Without a window the completed section stays empty.
  noWindow.setSessionWindow(std::nullopt, std::nullopt);
  EXPECT_TRUE(noWindow.rows(inputs).completed.empty());
  AttributionModel noList;
  noList.setSessionWindow(kStart, kEnd);
  EXPECT_TRUE(noList.rows({{}, std::nullopt, std::nullopt, kNow}).completed.empty());
}

TEST(AttributionModel, SelectedTasksResolveFromOpenThenAllThenPlantedAndSnapshotsCopy) {
  auto all = family();
  AttributionModel model;
  model.toggleSelected("C3", all);  // completed: found among all live todos
  model.toggleSelected("gone", all);
  TaskRow planted = todo("new");
  // Clears every choice; the next two choices clear "not linked" again.
  model.chooseNotLinked();
  model.toggleSelected("C3", all);
  model.toggleSelected("gone", all);
  model.addCreated(planted);
  EXPECT_FALSE(model.notLinked());
  EXPECT_EQ(model.selected(), (Ids{"C3", "gone", "new"}));
  Ids resolved;
  for (const auto& task : model.selectedTasks(openOf(all), all)) resolved.push_back(task.id);
  EXPECT_EQ(resolved, (Ids{"C3", "new"}));

  auto draft = model.snapshot({{"C3", "  x "}});
  // Changed after the snapshot, yet the draft keeps its own ids and its untrimmed remark.
  model.toggleSelected("C3", all);
  EXPECT_EQ(draft.selectedIds, (Ids{"C3", "gone", "new"}));
  EXPECT_EQ(draft.remarks.at("C3"), "  x ");
}

TEST(ComposeAttributionNote, JoinsTaggedTitlesAndNotesAsTyped) {
  TaskRow essay = todo("essay");
  essay.title = "Essay";
  essay.tags = "school,exam";
  TaskRow laundry = todo("laundry");
  laundry.title = "Laundry";
  TaskRow sub = todo("sub", "essay");
  sub.title = "Outline";
  sub.tags = "school";
  struct Case {
    const char* name;
    std::vector<TaskRow> tasks;
    std::map<std::string, std::string> remarks;
    std::optional<std::string> note;
  };
  const std::vector<Case> cases = {
      {"nothing chosen", {}, {{"essay", "x"}}, std::nullopt},
      {"no notes", {essay, laundry}, {}, std::nullopt},
      {"only blanks", {essay, laundry}, {{"essay", "  "}, {"laundry", "\u3000"}}, std::nullopt},
      {"a note of a todo no longer chosen", {laundry}, {{"essay", "x"}}, std::nullopt},
      {"the example", {essay, laundry}, {{"essay", ": outline"}}, "#school #exam Essay: outline + Laundry"},
      {"one of three, untrimmed", {laundry, essay, sub}, {{"sub", "  done "}},
       "Laundry + #school #exam Essay + Outline  done "},
      {"a sub-todo shows no tags nor parent", {sub}, {{"sub", "!"}}, "Outline!"},
  };
  for (const auto& c : cases) EXPECT_EQ(composeAttributionNote(c.tasks, c.remarks), c.note) << c.name;
}

}  // namespace
}  // namespace kelvara
