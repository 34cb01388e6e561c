#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/detail/detail_model.h"
#include "app/l10n/app_localizations.h"
#include "tests/features/history/history_test_rows.h"

namespace kelvara {
namespace {

using testing::localInstant;
using testing::workSession;

// This concatenates only the run texts, so cases compare what is shown and ignore which runs are
// tags.
std::string joined(const std::vector<TitleRun>& runs) {
  std::string text;
  for (const auto& run : runs) text += run.text;
  return text;
}

// Links and todos from tables; counts the reads.
class TableReads final : public HistoryReads {
 public:
  // The two range reads return nothing; only the link and id reads that lookUpDetail uses carry
  // data.
  Task<std::vector<PomodoroSession>> completedWorkSessions(Instant, Instant) override {
    co_return std::vector<PomodoroSession>{};
  }
  Task<std::vector<TaskRow>> completedTodos(Instant, Instant) override { co_return std::vector<TaskRow>{}; }
  Task<std::vector<SessionAttribution>> linksOfSessions(std::vector<std::string>) override {
    ++linkReads;
    co_return links;
  }
  Task<std::map<std::string, TaskRow>> todosWithIds(std::set<std::string> ids) override {
    // Each call's whole id set is recorded, including ids not found in the table.
    idReads.push_back(ids);
    std::map<std::string, TaskRow> out;
    for (const auto& id : ids)
      if (auto it = todos.find(id); it != todos.end()) out.emplace(id, it->second);
    co_return out;
  }
  std::vector<SessionAttribution> links;
  std::map<std::string, TaskRow> todos;
  int linkReads = 0;
  std::vector<std::set<std::string>> idReads;
};

SessionAttribution link(std::string session, std::string todo) {
  SessionAttribution row;
  row.sessionId = std::move(session);
  row.taskId = std::move(todo);
  return row;
}

TEST(DetailModelTest, GroupByMonthPutsTheLatestMonthFirstAndKeepsTheOrderWithin) {
  const std::vector<Instant> times = {localInstant(2026, 3, 2), localInstant(2026, 1, 31, 23, 59),
                                      localInstant(2026, 3, 1), localInstant(2025, 12, 5), localInstant(2026, 1, 1)};
  // Sections run newest month first, and items keep their input order within a month: times[0]
  // stays ahead of times[2] even though times[2] is the earlier instant.
  const auto sections = groupByMonth<Instant>(times, [](const Instant& t) { return t; });
  ASSERT_EQ(sections.size(), 3u);
  // A section's month key is the first of that month at local midnight.
  EXPECT_EQ(sections[0].month, localInstant(2026, 3, 1));
  EXPECT_EQ(sections[0].items, (std::vector<Instant>{times[0], times[2]}));
  EXPECT_EQ(sections[1].month, localInstant(2026, 1, 1));
  EXPECT_EQ(sections[1].items, (std::vector<Instant>{times[1], times[4]}));
  EXPECT_EQ(sections[2].month, localInstant(2025, 12, 1));
  EXPECT_TRUE(groupByMonth<Instant>({}, [](const Instant& t) { return t; }).empty());
  // A todo without completion time is listed by its update time.
  TaskRow open = testing::todoRow("o");
  open.updatedAt = localInstant(2026, 2, 3);
  EXPECT_EQ(todoListTime(open), localInstant(2026, 2, 3));
}

TEST(DetailModelTest, PotatoNamesAndRowTexts) {
  // a has two comma-separated tags, and each becomes its own "#" run before the title.
  TaskRow a = testing::todoRow("a", std::string("work,deep"));
  a.title = "Report";
  // b's third argument is a's id; the case below shows b's name with no tags.
  TaskRow b = testing::todoRow("b", std::string("x"), std::string("a"));
  b.title = "Draft";
  TaskRow c = testing::todoRow("c");
  c.title = "Call";
  struct Case {
    std::vector<TaskRow> todos;
    std::string text;
  };
  const Case cases[] = {
      {{a}, "#work #deep Report"},
      {{b, a}, "Draft, #work #deep Report"},  // a sub-todo is plain
      {{c, a, b}, "Call +2"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(potatoNameRuns(c.todos)), c.text);
  const auto runs = potatoNameRuns({a});
  ASSERT_FALSE(runs.empty());
  EXPECT_TRUE(runs[0].isTag);

  auto en = appStringsFor("en");
  PomodoroSession session = workSession("s", localInstant(2026, 3, 2, 21, 5));
  session.endedAt = localInstant(2026, 3, 2, 21, 30);
  EXPECT_EQ(sessionRowTime(session, ClockStyle{}), "21:05-21:30");
  // Both a missing note and an empty note fall back to the minutes title.
  EXPECT_EQ(sessionRowTitle(*en, session), en->pomodoroMinutes(25));
  session.note = "";
  EXPECT_EQ(sessionRowTitle(*en, session), en->pomodoroMinutes(25));
  session.note = "Focus";
  EXPECT_EQ(sessionRowTitle(*en, session), "Focus");
  session.endedAt.reset();
  // With no end time, the end is shown as "—".
  EXPECT_EQ(sessionRowTime(session, ClockStyle{}), "21:05-—");
}

TEST(DetailModelTest, LookUpsPreferLinksDropGoneTodosAndReadNoLinksWithoutSessions) {
  auto reads = std::make_shared<TableReads>();
  reads->todos["t1"] = testing::todoRow("t1");
  reads->todos["own"] = testing::todoRow("own");
  reads->todos["p"] = testing::todoRow("p");
  reads->links = {link("s1", "t1"), link("s2", "gone")};
  const TaskRow sub = testing::todoRow("sub", std::nullopt, std::string("p"));
  const TaskRow orphan = testing::todoRow("orphan", std::nullopt, std::string("missing"));

  auto none = runUntilComplete(lookUpDetail(reads, std::vector<PomodoroSession>{}, std::vector<TaskRow>{}));
  EXPECT_EQ(reads->linkReads, 0);
  EXPECT_TRUE(reads->idReads.empty());
  EXPECT_TRUE(none.todosBySession.empty());

  std::vector<PomodoroSession> sessions = {workSession("s1", localInstant(2026, 3, 2), "own"),
                                           workSession("s2", localInstant(2026, 3, 2)),
                                           workSession("s3", localInstant(2026, 3, 2), "own")};
  const std::vector<TaskRow> todos = {sub, orphan};
  auto found = runUntilComplete(lookUpDetail(reads, sessions, todos));
  EXPECT_EQ(reads->linkReads, 1);
  ASSERT_EQ(reads->idReads.size(), 1u) << "one read for todos and parents";
  EXPECT_EQ(reads->idReads[0], (std::set<std::string>{"t1", "gone", "own", "p", "missing"}));
  ASSERT_TRUE(found.todosBySession.count("s1"));
  EXPECT_EQ(found.todosBySession["s1"].size(), 1u);
  EXPECT_EQ(found.todosBySession["s1"][0].id, "t1") << "links win over the own todo";
  EXPECT_FALSE(found.todosBySession.count("s2")) << "its only todo is gone";
  EXPECT_EQ(found.todosBySession["s3"][0].id, "own");
  EXPECT_TRUE(found.parents.count("p"));
  EXPECT_FALSE(found.parents.count("missing"));
}

TEST(DetailModelTest, SelectionTogglesPerSegmentAndSelectAllFlips) {
  DetailSelection selection({"s1", "s2"}, {"t1", "t2", "t3"});
  selection.enter();
  selection.toggle("s1");
  EXPECT_FALSE(selection.allSelected());
  // From a partial selection, toggleAll selects everything; from a full selection, it clears
  // everything.
  selection.toggleAll();
  EXPECT_TRUE(selection.allSelected());
  selection.toggleAll();
  EXPECT_TRUE(selection.selected().empty());
  selection.toggle("s2");
  selection.show(DetailSegment::todos);
  EXPECT_TRUE(selection.selected().empty());
  selection.toggle("t1");
  selection.toggle("t3");
  selection.removeTodos({"t1", "t3"}, true);
  EXPECT_FALSE(selection.selecting());
  EXPECT_EQ(selection.todoCount(), 1u);
  selection.show(DetailSegment::sessions);
  EXPECT_TRUE(selection.isSelected("s2"));
  DetailSelection empty({}, {});
  // With nothing to select, select-all is off and "all selected" is false, not vacuously true.
  EXPECT_FALSE(empty.canSelectAll());
  EXPECT_FALSE(empty.allSelected());
}

}  // namespace
}  // namespace kelvara
