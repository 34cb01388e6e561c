#include "app/core/demo_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/data/local/database_provider.h"
#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/task_dao.h"
#include "app/data/models/calendar_date.h"
#include "app/features/timer/timer_keys.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;

// The seed on the test's database file, with the fake clock; the reference moment is now.
class DemoSeed : public testing::TimerEngineTest {
 protected:
  // The fake clock starts at the same moment as today, so time.now() is the seed's reference
  // moment until a test advances it.
  DemoSeed() { time.setNow(localInstant(2025, 3, 14, 23, 30, 0)); }

  // The reference moment, fixed for the run like kDemoToday.
  const DateTime today = DateTime::localFromInstant(localInstant(2025, 3, 14, 23, 30, 0));

  AppDatabase& db() { return *container().read(dbProvider); }
  void seed(std::string language = "en") {
    // Aliasing constructor with an empty owner: the seed uses the fixture's clock without owning
    // it.
    std::shared_ptr<const Clock> clock(std::shared_ptr<void>(), &time);
    await(seedDemoDataAt(db(), std::move(language), today, clock));
  }
  std::map<std::string, TaskRow> todos() {
    std::map<std::string, TaskRow> byId;
    // Keyed by id, so iterating gives ids in sorted order, which is the order the expected id
    // lists below follow.
    for (TaskRow& row : await(TaskDao(db(), time).getPendingSync())) byId[row.id] = row;
    return byId;
  }
  std::vector<PomodoroSession> sessionRows() { return await(PomodoroDao(db(), time).getPendingSync()); }
  std::vector<SessionAttribution> links() { return await(SessionAttributionDao(db(), time).getPendingSync()); }
  // A local wall-clock hour on a day relative to the reference day. For example, at(-1, 16) is
  // yesterday at 16:00.
  Instant at(int dayOffset, int hour) {
    return DateTime::local(today.year(), today.month(), today.day() + dayOffset, hour).instant();
  }
};

TEST_F(DemoSeed, TwelveTodosOfTheTable) {
  seed();
  const auto rows = todos();
  ASSERT_EQ(rows.size(), 12u);

  std::vector<std::string> topLevel, done, pinned, reportChildren;
  for (const auto& [id, row] : rows) {
    if (!row.parentId) topLevel.push_back(id);
    if (row.parentId == "demo-task-report") reportChildren.push_back(id);
    if (row.isCompleted) done.push_back(id);
    if (row.isPinned) pinned.push_back(id);
    EXPECT_EQ(row.isCompleted, row.completedAt.has_value()) << id;
    EXPECT_EQ(row.createdAt, time.now() - std::chrono::hours(24 * 30)) << id;
    EXPECT_EQ(row.updatedAt, time.now()) << id;
    EXPECT_FALSE(row.userId || row.deletedAt || row.syncedAt || row.notes || row.reminderAt || row.seriesId) << id;
  }
  EXPECT_EQ(topLevel.size(), 9u);
  EXPECT_EQ(reportChildren, (std::vector<std::string>{"demo-task-report-draft", "demo-task-report-figures",
                                                      "demo-task-report-review"}));
  EXPECT_EQ(done, (std::vector<std::string>{"demo-task-course", "demo-task-email", "demo-task-plan", "demo-task-pr",
                                            "demo-task-report-draft"}));
  EXPECT_EQ(pinned, (std::vector<std::string>{"demo-task-report", "demo-task-spec"}));

  const TaskRow& spec = rows.at("demo-task-spec");
  EXPECT_EQ(spec.title, "Write product spec");
  EXPECT_EQ(spec.tags, "work");
  EXPECT_EQ(spec.estimatedPomodoros, 4);
  EXPECT_EQ(spec.completedPomodoros, 2);
  EXPECT_EQ(spec.sortOrder, 0);
  EXPECT_EQ(rows.at("demo-task-read").estimatedPomodoros, std::nullopt);
  EXPECT_EQ(rows.at("demo-task-report-draft").tags, std::nullopt);
  EXPECT_EQ(rows.at("demo-task-pr").sortOrder, 11000);

  // Completions at local hours of today, yesterday and two days ago.
  EXPECT_EQ(rows.at("demo-task-email").completedAt, at(0, 11));
  EXPECT_EQ(rows.at("demo-task-course").completedAt, at(0, 9));
  EXPECT_EQ(rows.at("demo-task-report-draft").completedAt, at(-1, 16));
  EXPECT_EQ(rows.at("demo-task-pr").completedAt, at(-1, 15));
  EXPECT_EQ(rows.at("demo-task-plan").completedAt, at(-2, 10));

  // Only the gym todo has a deadline: today at 18:00.
  const TaskRow& gym = rows.at("demo-task-gym");
  EXPECT_EQ(gym.title, "Gym — leg day");
  EXPECT_EQ(gym.dueDate, formatCalendarDate(DateTime::localFromInstant(time.now())));
  EXPECT_EQ(gym.dueTime, 18 * 60);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& e) { return e.second.dueDate.has_value(); }), 1);
}

TEST_F(DemoSeed, TitlesInEachLanguage) {
  seed("zh");
  // Titles follow the seed's language, which is also written to the locale key. Seeding again in
  // English replaces the titles on the same ids.
  EXPECT_EQ(todos().at("demo-task-read").title, "读《数据密集型应用》第 4 章");
  EXPECT_EQ(todos().at("demo-task-course").title, "在线课程:分布式系统");
  EXPECT_EQ(key("locale"), "zh");
  seed("en");
  EXPECT_EQ(todos().at("demo-task-read").title, "Read Chapter 4 of Designing Data-Intensive Apps");
  EXPECT_EQ(key("locale"), "en");
}

TEST_F(DemoSeed, TwentyEightCompletedWorkSessionsEachWithItsAttribution) {
  seed();
  std::vector<PomodoroSession> completed;
  for (const PomodoroSession& s : sessionRows()) {
    // The running session is left out here and checked in the timer test.
    if (s.id != "demo-active-session") completed.push_back(s);
  }
  ASSERT_EQ(completed.size(), 28u);
  std::map<std::string, std::string> linkOf;
  for (const SessionAttribution& link : links()) {
    EXPECT_FALSE(link.userId || link.deletedAt || link.syncedAt);
    linkOf[link.sessionId] = link.taskId;
  }
  // Twenty-eight distinct session ids carry links, one per completed session, each pointing at
  // that session's own task.
  EXPECT_EQ(linkOf.size(), 28u);
  const Instant midnight = DateTime::localMidnightOf(time.now()).instant();
  for (const PomodoroSession& s : completed) {
    EXPECT_EQ(s.type, "work");
    EXPECT_EQ(s.status, "completed");
    EXPECT_EQ(s.durationMinutes, 25);
    EXPECT_EQ(s.endedAt, s.startedAt + 25min);
    EXPECT_EQ(s.createdAt, s.startedAt);
    EXPECT_EQ(s.updatedAt, time.now());
    EXPECT_LE(s.startedAt, time.now()) << "seeded at 23:30, nothing starts later";
    EXPECT_EQ(linkOf[s.id], s.taskId.value_or("?"));
  }
  // The first is today 09:00, the last twenty days back at 11:00, in steps of 24 hours.
  EXPECT_EQ(completed.front().startedAt, midnight + 9h);
  EXPECT_EQ(completed.front().taskId, "demo-task-course");
  EXPECT_EQ(completed.back().startedAt, midnight - 20 * 24h + 11h);
  EXPECT_EQ(completed.back().taskId, "demo-task-course");
}

TEST_F(DemoSeed, ASecondSeedGivesTheSameTodosAndNewSessionIdsAndKeepsOtherData) {
  // A user setting and a sync cursor must survive the seed, while the old timer key must be gone
  // afterwards.
  writeKeys({{"workDuration", "50"}, {"_sync_cursor_tasks", "cursor"}, {"timer_remainingSeconds", "77"}});
  await(tasks().create("Someone's own todo"));
  seed();
  std::map<std::string, TaskRow> first = todos();
  std::set<std::string> firstIds;
  for (const PomodoroSession& s : sessionRows()) firstIds.insert(s.id);

  time.advance(10min);
  seed();
  std::map<std::string, TaskRow> second = todos();
  ASSERT_EQ(second.size(), 12u);
  for (auto& [id, row] : first) {
    EXPECT_EQ(second.at(id).updatedAt, time.now());
    row.updatedAt = time.now();
    EXPECT_EQ(row, second.at(id));
  }
  const std::vector<PomodoroSession> again = sessionRows();
  // 29 is 28 fresh completed sessions plus the reused demo-active-session. The first seed's
  // completed sessions are all replaced, which is why the link count stays at 28.
  EXPECT_EQ(again.size(), 29u);
  EXPECT_EQ(links().size(), 28u);
  for (const PomodoroSession& s : again) {
    if (s.id != "demo-active-session") {
      EXPECT_FALSE(firstIds.contains(s.id)) << s.id;
    }
  }
  EXPECT_EQ(key("workDuration"), "50");
  EXPECT_EQ(key("_sync_cursor_tasks"), "cursor");
  EXPECT_EQ(key("timer_remainingSeconds"), std::nullopt);
}

TEST_F(DemoSeed, AFailingStatementIsRaisedAndWhatWasWrittenStays) {
  await(db().execute("CREATE TRIGGER refuse_sessions BEFORE INSERT ON pomodoro_sessions "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_THROW(seed(), std::exception);
  EXPECT_EQ(todos().size(), 12u);
  EXPECT_TRUE(sessionRows().empty());
  EXPECT_EQ(key("timer_status"), std::nullopt);
}

TEST_F(DemoSeed, TheTimerRestoresARunningWorkPeriodWith932SecondsLeft) {
  seed();
  // A 1500 s work period 568 s in leaves 932 s: 568 + 932 = 1500.
  EXPECT_EQ(key("timer_endAt"), formatTimerEndAt(time.now() + 932s));
  EXPECT_EQ(key("timer_completedWorkCount"), "0");
  EXPECT_EQ(key("timer_pendingAttributionSessionId"), "");
  const auto active = session("demo-active-session");
  ASSERT_TRUE(active);
  EXPECT_EQ(active->status, "running");
  EXPECT_EQ(active->startedAt, time.now() - 568s);

  restart();
  engine();
  settle();
  // This state comes from the engine rebuilt after restart, so it reflects what was restored from
  // the stored keys and session.
  const TimerState state = timer();
  EXPECT_EQ(state.status, TimerStatus::running);
  EXPECT_EQ(state.phase, TimerPhase::work);
  EXPECT_EQ(state.totalSeconds, 1500);
  EXPECT_EQ(state.remainingSeconds, 932);
  EXPECT_EQ(state.activeSessionId, "demo-active-session");
  EXPECT_EQ(state.activeTaskId, "demo-task-spec");
}

}  // namespace
}  // namespace kelvara
