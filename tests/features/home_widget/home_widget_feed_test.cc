#include "app/features/home_widget/home_widget_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "engine/plugin_registry.h"
#include "tests/features/home_widget/recording_home_widget.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using testing::RecordingHomeWidget;

TaskRow todo(std::string id, std::optional<std::string> parent = std::nullopt, bool done = false,
             std::optional<std::string> tags = std::nullopt) {
  TaskRow row;
  // The title is built from `id` before `id` is moved into the row, because a moved-from string
  // may be empty.
  row.title = "Title of " + id;
  row.id = std::move(id);
  row.parentId = std::move(parent);
  row.isCompleted = done;
  row.tags = std::move(tags);
  return row;
}

// One row as "id: done/total flags", sub-todos as "  id"; enough to see order and counts.
std::vector<std::string> summary(const std::string& rowsText) {
  std::vector<std::string> lines;
  for (const auto& row : nlohmann::json::parse(rowsText)) {
    const std::string id = row["id"];
    if (row["isSubtask"].get<bool>()) {
      lines.push_back("  " + id);
      continue;
    }
    std::string line = id + ": " + std::to_string(row["completedSubCount"].get<int>()) + "/" +
                       std::to_string(row["totalSubCount"].get<int>());
    if (row["hasChildren"].get<bool>()) line += " children";
    if (row["isExpanded"].get<bool>()) line += " expanded";
    lines.push_back(line);
  }
  return lines;
}

struct RowsCase {
  const char* name;
  std::vector<TaskRow> active;
  std::vector<TaskRow> all;
  std::optional<std::string> expanded;  // the stored expanded_parent_ids
  std::vector<std::string> rows;
};

class HomeWidgetRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(HomeWidgetRows, FollowTheListAndTheExpandedParents) {
  const RowsCase& c = GetParam();
  // The cases below show how parsing works. Malformed text, a non-array and an empty string all
  // mean nothing is expanded, and array elements that are not strings are skipped.
  const std::string text = homeWidgetTaskRows(c.active, c.all, parseExpandedParentIds(c.expanded));
  EXPECT_EQ(summary(text), c.rows) << text;
}

// "P" has three sub-todos, "c1" of them done; the list shows the open ones.
const std::vector<TaskRow> kAll{todo("P"), todo("c1", "P", true), todo("c2", "P"), todo("c3", "P"), todo("Q")};
// Completed "c1" is absent here but present in `kAll`, so P counts 1 done out of 3 while only c2
// and c3 can appear under it.
const std::vector<TaskRow> kActive{todo("P"), todo("c2", "P"), todo("c3", "P"), todo("Q")};

INSTANTIATE_TEST_SUITE_P(
    Cases, HomeWidgetRows,
    ::testing::Values(
        RowsCase{"Collapsed", kActive, kAll, std::nullopt, {"P: 1/3 children", "Q: 0/0"}},
        RowsCase{"Expanded", kActive, kAll, R"(["P"])", {"P: 1/3 children expanded", "  c2", "  c3", "Q: 0/0"}},
        RowsCase{"ExpandedAmongOtherValues", kActive, kAll, R"([1, null, "P", {"id": "Q"}])",
                 {"P: 1/3 children expanded", "  c2", "  c3", "Q: 0/0"}},
        RowsCase{"MalformedExpandedText", kActive, kAll, R"(["P")", {"P: 1/3 children", "Q: 0/0"}},
        RowsCase{"ExpandedTextNotAnArray", kActive, kAll, R"({"P": true})", {"P: 1/3 children", "Q: 0/0"}},
        RowsCase{"EmptyExpandedText", kActive, kAll, "", {"P: 1/3 children", "Q: 0/0"}},
        RowsCase{"ExpandedWithoutChildren", kActive, kAll, R"(["Q"])", {"P: 1/3 children", "Q: 0/0"}},
        RowsCase{"CountsFromTheActiveListWhenAllIsEmpty", kActive, {}, std::nullopt, {"P: 0/2 children", "Q: 0/0"}},
        RowsCase{"DeletedSubTodosDoNotCount",
                 kActive,
                 [] {
                   // Marking the completed "c1" as deleted removes it from both counts, giving 0/2
                   // instead of 1/3.
                   auto all = kAll;
                   all[1].deletedAt = Instant{};
                   return all;
                 }(),
                 std::nullopt,
                 {"P: 0/2 children", "Q: 0/0"}},
        RowsCase{"SubTodoOfAnUnlistedParentAtTheEnd",
                 {todo("x", "gone"), todo("P"), todo("c2", "P")},
                 {},
                 R"(["P"])",
                 {"P: 0/1 children expanded", "  c2", "  x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HomeWidgetRowText, MembersInTheWidgetsOrder) {
  const std::vector<TaskRow> active{todo("P", std::nullopt, false, "work,,home"), todo("c", "P", false, "ignored")};
  EXPECT_EQ(homeWidgetTaskRows(active, {}, {"P"}),
            R"([{"id":"P","title":"Title of P","tags":["work","home"],"isCompleted":false,"isSubtask":false,)"
            R"("completedSubCount":0,"totalSubCount":1,"hasChildren":true,"isExpanded":true},)"
            R"({"id":"c","title":"Title of c","tags":[],"isCompleted":false,"isSubtask":true,)"
            R"("completedSubCount":0,"totalSubCount":0,"hasChildren":false,"isExpanded":false}])");
  EXPECT_EQ(homeWidgetTaskRows({todo("E", std::nullopt, false, "")}, {}, {}),
            R"([{"id":"E","title":"Title of E","tags":[],"isCompleted":false,"isSubtask":false,)"
            R"("completedSubCount":0,"totalSubCount":0,"hasChildren":false,"isExpanded":false}])");
}

class HomeWidgetPush : public ::testing::Test {
 protected:
  void push(std::vector<TaskRow> active, TimerState state) {
    // The aliasing constructor with an empty owner points at the fixture's `time` without owning
    // it, so this clock must not outlive the fixture.
    std::shared_ptr<const Clock> clock(std::shared_ptr<void>(), &time);
    // The recording widget answers through main-loop posts, so the push only finishes while
    // `runUntilComplete` drives the loop. The empty `{}` is the full list, so counts come from
    // `active` alone.
    runUntilComplete(pushHomeWidgetData(HomeWidgetBridge(widget), std::move(active), {}, std::move(state), clock));
  }

  // The end time saved by a push is derived from this fixed starting instant.
  testing::FakeTime time{testing::utcInstant(2025, 3, 14, 10, 0, 0)};
  std::shared_ptr<RecordingHomeWidget> widget = std::make_shared<RecordingHomeWidget>();
};

TEST_F(HomeWidgetPush, ReadsTheExpandedIdsSavesSixKeysThenRedraws) {
  // The push reads this stored text back, which is why P comes out expanded.
  widget->values["expanded_parent_ids"] = R"(["P"])";
  TimerState state;
  state.phase = TimerPhase::longRest;
  state.status = TimerStatus::running;
  state.totalSeconds = 900;
  state.remainingSeconds = 300;
  state.activeTaskId = "c";
  push({todo("P"), todo("c", "P")}, state);

  // Exactly one read comes first, then the six saves in this fixed order, and only then the redraw
  // request.
  EXPECT_EQ(widget->calls, (std::vector<std::string>{"get expanded_parent_ids", "save task_rows", "save timer_status",
                                                     "save timer_phase", "save timer_title",
                                                     "save timer_end_at_millis", "save timer_remaining_seconds",
                                                     "update TomatoWidgetProvider"}));
  EXPECT_EQ(summary(*widget->value("task_rows")), (std::vector<std::string>{"P: 0/1 children expanded", "  c"}));
  // The end instant checked below is the clock's start plus `remainingSeconds`, which is 300 s
  // later. `totalSeconds` (900) plays no part in it.
  EXPECT_EQ(widget->value("timer_status"), "running");
  EXPECT_EQ(widget->value("timer_phase"), "longRest");
  EXPECT_EQ(widget->value("timer_title"), "Title of c");
  // 2025-03-14T10:05:00Z in milliseconds.
  EXPECT_EQ(widget->value("timer_end_at_millis"), "1741946700000");
  EXPECT_EQ(widget->value("timer_remaining_seconds"), "300");
}

TEST_F(HomeWidgetPush, OnlyARunningTimerHasAnEndAndOnlyAListedTodoATitle) {
  // Both pushes share one widget, and each push overwrites the same keys, so each check sees only
  // the values from its own push. The phase is never set, so it stays at its default of "work".
  for (const TimerStatus status : {TimerStatus::paused, TimerStatus::idle}) {
    TimerState state;
    state.status = status;
    state.remainingSeconds = 42;
    state.activeTaskId = "not-listed";
    push({todo("P")}, state);
    EXPECT_EQ(widget->value("timer_status"), std::string(timerStatusName(status)));
    EXPECT_EQ(widget->value("timer_phase"), "work");
    EXPECT_EQ(widget->value("timer_end_at_millis"), "0");
    // Even with no end instant, the remaining seconds are still saved as given.
    EXPECT_EQ(widget->value("timer_remaining_seconds"), "42");
    EXPECT_EQ(widget->value("timer_title"), "");
  }
}

TEST_F(HomeWidgetPush, AFailedSaveIsRaisedAndNoRedrawIsAsked) {
  // Every save completes with this error. The call log shows that all six saves are still issued
  // before the push throws, and that no update request follows.
  widget->failSaves = std::make_exception_ptr(std::runtime_error("store full"));
  EXPECT_THROW(push({todo("P")}, TimerState{}), std::runtime_error);
  EXPECT_EQ(widget->calls.size(), 7u);  // the read and all six saves
  EXPECT_EQ(widget->calls.back(), "save timer_remaining_seconds");
}

TEST(HomeWidgetWithoutPlugin, EveryCallReportsTheMissingImplementation) {
  // The registry is empty, so the bridge finds no widget plugin and each path, the push included,
  // raises `MissingPluginError`.
  engine::PluginRegistry registry;  // what this desktop's host registers: no widget
  const HomeWidgetBridge bridge(registry);
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  EXPECT_THROW(runUntilComplete(pushHomeWidgetData(bridge, {todo("P")}, {}, TimerState{}, clock)),
               engine::MissingPluginError);
  EXPECT_THROW(runUntilComplete(bridge.updateWidget()), engine::MissingPluginError);
  EXPECT_THROW(runUntilComplete(bridge.saveWidgetData({{"k", "v"}})), engine::MissingPluginError);
}

}  // namespace
}  // namespace kelvara
