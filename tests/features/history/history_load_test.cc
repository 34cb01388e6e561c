#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/data/local/database_provider.h"
#include "app/features/history/core/history_load.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/core/history_state.h"
#include "tests/support/repos_container_fixture.h"

namespace kelvara {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using testing::localInstant;

// The container's reads, counting the link reads.
class CountingReads final : public HistoryReads {
 public:
  // Every override forwards to this inner reads object, so the data returned is the container's
  // own.
  explicit CountingReads(std::shared_ptr<HistoryReads> inner) : _inner(std::move(inner)) {}
  Task<std::vector<PomodoroSession>> completedWorkSessions(Instant from, Instant to) override {
    return _inner->completedWorkSessions(from, to);
  }
  Task<std::vector<TaskRow>> completedTodos(Instant from, Instant to) override {
    return _inner->completedTodos(from, to);
  }
  Task<std::vector<SessionAttribution>> linksOfSessions(std::vector<std::string> ids) override {
    // Counts calls, not ids: one batched read for many sessions still counts as 1.
    ++linkReads;
    return _inner->linksOfSessions(std::move(ids));
  }
  Task<std::map<std::string, TaskRow>> todosWithIds(std::set<std::string> ids) override {
    // Records the requested set before it is moved on, so idReads lists the id reads in call
    // order.
    idReads.push_back(ids);
    return _inner->todosWithIds(std::move(ids));
  }
  int linkReads = 0;
  std::vector<std::set<std::string>> idReads;

 private:
  std::shared_ptr<HistoryReads> _inner;
};

class HistoryLoadTest : public testing::ContainerTest {
 public:
  AppDatabase& database() { return *container().read(dbProvider); }

  void addTodo(const std::string& id, TasksCompanion rest = {}) {
    rest.id = id;
    rest.title = "todo " + id;
    if (!rest.createdAt.present()) rest.createdAt = localInstant(2025, 1, 1);
    rest.updatedAt = localInstant(2025, 1, 1);
    await(database().insert(std::move(rest)));
  }
  void addCompletedTodo(const std::string& id, Instant completedAt, TasksCompanion rest = {}) {
    rest.isCompleted = true;
    rest.completedAt = completedAt;
    addTodo(id, std::move(rest));
  }
  // Defaults give a completed work session, the kind the load keeps. startedAt fills all three
  // timestamp arguments of the insert.
  void addSession(const std::string& id, Instant startedAt, std::optional<std::string> taskId = {},
                  std::string status = "completed", std::string type = "work") {
    PomodoroSessionsCompanion rest;
    rest.taskId = std::move(taskId);
    await(database().insert(PomodoroSessionsCompanion::insert(id, std::move(type), startedAt, 25, std::move(status),
                                                              startedAt, startedAt, std::move(rest))));
  }
  void addLink(const std::string& session, const std::string& todo, bool removed = false) {
    SessionAttributionsCompanion link;
    link.sessionId = session;
    link.taskId = todo;
    link.createdAt = time.now();
    link.updatedAt = time.now();
    link.userId = std::nullopt;
    // A removed link stays in the table with deletedAt set to now, which the load must skip.
    link.deletedAt = removed ? std::optional<Instant>(time.now()) : std::nullopt;
    link.syncedAt = std::nullopt;
    await(database().insert(link));
  }

  // Builds a new counter on each call, so linkReads and idReads start empty for each load.
  std::shared_ptr<CountingReads> reads() { return std::make_shared<CountingReads>(historyReadsFrom(container())); }
  // Wednesday 2026-03-11 14:30 local, the "now" of every test in this file.
  const Instant wednesday = localInstant(2026, 3, 11, 14, 30);
};

TEST_F(HistoryLoadTest, ReadsSessionsTodosLinksMissingTodosAndOneLevelOfParents) {
  time.setNow(wednesday);
  const Instant inRange = localInstant(2026, 3, 10, 9);
  addTodo("grandparent");
  addTodo("parent", {.parentId = std::string("grandparent")});
  addCompletedTodo("done-child", localInstant(2026, 3, 10, 11), {.parentId = std::string("parent")});
  addTodo("open");
  addTodo("deleted", {.deletedAt = localInstant(2026, 3, 1)});
  addTodo("own");
  addCompletedTodo("old-done", localInstant(2026, 2, 1));  // outside the range
  addSession("s1", inRange, std::string("own"));
  addSession("s2", inRange + minutes(30));
  addSession("s3", inRange + hours(1), std::string("own"));
  addSession("break", inRange, std::nullopt, "completed", "break");
  addSession("abandoned", inRange, std::nullopt, "abandoned");
  addSession("before", localInstant(2026, 3, 8, 23, 59, 59), std::string("old-done"));
  addLink("s1", "open");
  addLink("s1", "deleted");
  addLink("s2", "ghost");  // no such row
  addLink("s2", "open", true);

  auto counting = reads();
  HistoryRows rows = await(loadHistoryRows(counting, queryRange(RangeMode::day, std::nullopt, wednesday)));
  std::vector<std::string> sessionIds;
  for (const auto& session : rows.workSessions) sessionIds.push_back(session.id);
  // Sessions come newest first. The break session and the abandoned one are not loaded even though
  // they are in range.
  EXPECT_EQ(sessionIds, (std::vector<std::string>{"s3", "s2", "s1"}));
  ASSERT_EQ(rows.completedTasks.size(), 1u);
  EXPECT_EQ(rows.completedTasks[0].id, "done-child");
  // s3 has only its own taskId and no links, and it gets no entry. So taskIdsBySession holds link
  // targets only.
  EXPECT_EQ(rows.taskIdsBySession.count("s3"), 0u);
  EXPECT_EQ(rows.taskIdsBySession.at("s2"), (std::vector<std::string>{"ghost"}));
  auto s1 = rows.taskIdsBySession.at("s1");
  std::sort(s1.begin(), s1.end());
  EXPECT_EQ(s1, (std::vector<std::string>{"deleted", "open"}));

  std::vector<std::string> loaded;
  for (const auto& [id, todo] : rows.tasksById) loaded.push_back(id);
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{"deleted", "done-child", "open", "own", "parent"}));
  // All sessions' links are fetched in a single read.
  EXPECT_EQ(counting->linkReads, 1);
  ASSERT_EQ(counting->idReads.size(), 2u);
  EXPECT_EQ(counting->idReads[0], (std::set<std::string>{"deleted", "ghost", "open", "own"}));
  EXPECT_EQ(counting->idReads[1], (std::set<std::string>{"parent"}));
}

TEST_F(HistoryLoadTest, NoSessionsMeansNoLinkRead) {
  time.setNow(wednesday);
  addCompletedTodo("done", localInstant(2026, 3, 10, 11));
  auto counting = reads();
  // The week query starts at 2/16, so "done" (3/10) is loaded.
  HistoryRows rows = await(loadHistoryRows(counting, queryRange(RangeMode::week, std::nullopt, wednesday)));
  EXPECT_EQ(rows.completedTasks.size(), 1u);
  EXPECT_EQ(counting->linkReads, 0);
  EXPECT_TRUE(counting->idReads.empty());

  // An empty store loads empty lists in every mode.
  HistoryRows none = await(loadHistoryRows(counting, queryRange(RangeMode::custom, std::nullopt, wednesday)));
  // Custom mode without a range queries only the instant after today's end, so even "done" is left
  // out.
  EXPECT_TRUE(none.workSessions.empty());
  EXPECT_TRUE(none.completedTasks.empty());
}

TEST_F(HistoryLoadTest, TheStateLoadsThroughTheContainer) {
  time.setNow(wednesday);
  addTodo("parent", {.tags = std::string("work")});
  addTodo("child", {.parentId = std::string("parent")});
  addSession("s1", localInstant(2026, 3, 11, 9), std::string("child"));
  // The factory is the only source of reads given to the state, which is how it reaches the
  // container.
  HistoryState state(time, [this] { return historyReadsFrom(container()); }, false);
  state.start();
  while (state.loading()) g_main_context_iteration(nullptr, TRUE);
  // The 9:00 session on 3/11 is counted in bucket 2.
  EXPECT_EQ(state.buckets()[2].pomodoros, 1);
  ASSERT_EQ(state.tagBars().size(), 1u);
  // The session is linked to "child", yet the tag bar shows "work" with 1, which is the tag of its
  // parent.
  EXPECT_EQ(state.tagBars()[0], (TagBar{std::string("work"), 1}));
  ASSERT_EQ(state.topPotatoes().size(), 1u);
  EXPECT_EQ(state.topPotatoes()[0].parentTitle, "todo parent");
}

}  // namespace
}  // namespace kelvara
