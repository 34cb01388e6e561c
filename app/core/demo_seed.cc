#include "app/core/demo_seed.h"

#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include "app/base/date_time.h"
#include "app/base/uuid.h"
#include "app/data/local/app_database.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/session_attribution_row.h"
#include "app/data/local/setting_row.h"
#include "app/data/local/table_statements.h"
#include "app/data/local/task_row.h"
#include "app/data/models/calendar_date.h"
#include "app/data/repositories/settings_keys.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// A completion or deadline on a local calendar day relative to the reference day, at an hour.
struct DemoMoment {
  int dayOffset;
  int hour;
  int minute = 0;
};

struct DemoTodo {
  const char* id;
  const char* englishTitle;
  const char* chineseTitle;
  const char* tags;  // null: none
  std::optional<DemoMoment> completedAt;
  bool pinned;
  std::optional<int64_t> estimate;
  int64_t pomodorosDone;
  const char* parentId;  // null: top level
  std::optional<DemoMoment> due;
  int64_t sortOrder;
};

const std::array<DemoTodo, 12> kDemoTodos{{
    {"demo-task-spec", "Write product spec", "写产品文档", "work", std::nullopt, true, 4, 2, nullptr, std::nullopt, 0},
    {"demo-task-email", "Reply to client email", "回复客户邮件", "work", DemoMoment{0, 11}, false, std::nullopt, 1,
     nullptr, std::nullopt, 1000},
    {"demo-task-read", "Read Chapter 4 of Designing Data-Intensive Apps", "读《数据密集型应用》第 4 章", "study",
     std::nullopt, false, std::nullopt, 0, nullptr, std::nullopt, 2000},
    {"demo-task-gym", "Gym — leg day", "健身房 — 练腿", "health", std::nullopt, false, std::nullopt, 0, nullptr,
     DemoMoment{0, 18}, 3000},
    {"demo-task-callmom", "Call mom", "给妈妈打电话", "personal", std::nullopt, false, std::nullopt, 0, nullptr,
     std::nullopt, 4000},
    {"demo-task-report", "Quarterly report", "季度报告", "work", std::nullopt, true, 3, 1, nullptr, std::nullopt, 5000},
    {"demo-task-report-draft", "Draft outline", "起草大纲", nullptr, DemoMoment{-1, 16}, false, std::nullopt, 1,
     "demo-task-report", std::nullopt, 0},
    {"demo-task-report-figures", "Pull quarterly figures", "拉取季度数据", nullptr, std::nullopt, false, std::nullopt,
     0, "demo-task-report", std::nullopt, 1000},
    {"demo-task-report-review", "Review with team", "和团队复核", nullptr, std::nullopt, false, std::nullopt, 0,
     "demo-task-report", std::nullopt, 2000},
    {"demo-task-plan", "Weekly planning", "周计划", "work", DemoMoment{-2, 10}, false, std::nullopt, 2, nullptr,
     std::nullopt, 10000},
    {"demo-task-pr", "Review pull requests", "代码评审", "work", DemoMoment{-1, 15}, false, std::nullopt, 3, nullptr,
     std::nullopt, 11000},
    {"demo-task-course", "Online course: distributed systems", "在线课程:分布式系统", "study", DemoMoment{0, 9}, false,
     std::nullopt, 1, nullptr, std::nullopt, 12000},
}};

// A completed work session: days from the reference day, hours after its local midnight, todo.
struct DemoSession {
  int dayOffset;
  int hourOffset;
  const char* taskId;
};

const std::array<DemoSession, 28> kDemoSessions{{
    {0, 9, "demo-task-course"},   {0, 10, "demo-task-email"},       {0, 11, "demo-task-spec"},
    {0, 12, "demo-task-spec"},    {0, 14, "demo-task-report"},      {0, 15, "demo-task-spec"},
    {-1, 10, "demo-task-pr"},     {-1, 14, "demo-task-report-draft"}, {-1, 16, "demo-task-plan"},
    {-2, 9, "demo-task-plan"},    {-2, 10, "demo-task-plan"},       {-2, 11, "demo-task-spec"},
    {-2, 14, "demo-task-read"},   {-2, 15, "demo-task-pr"},         {-7, 10, "demo-task-spec"},
    {-8, 14, "demo-task-pr"},     {-9, 9, "demo-task-plan"},        {-11, 15, "demo-task-read"},
    {-13, 11, "demo-task-email"}, {-14, 9, "demo-task-spec"},       {-14, 10, "demo-task-spec"},
    {-14, 11, "demo-task-email"}, {-14, 14, "demo-task-plan"},      {-15, 10, "demo-task-pr"},
    {-16, 9, "demo-task-spec"},   {-16, 14, "demo-task-pr"},        {-18, 15, "demo-task-read"},
    {-20, 11, "demo-task-course"},
}};

constexpr const char* kActiveSessionId = "demo-active-session";
constexpr const char* kActiveTaskId = "demo-task-spec";
// The running period: 25 minutes, of which 9:28 have passed.
constexpr auto kActiveElapsed = 568s;
constexpr auto kActiveLeft = 932s;

// The local calendar day `moment.dayOffset` days from `today`, at its hour and minute.
DateTime onDemoDay(const DateTime& today, const DemoMoment& moment) {
  return DateTime::local(today.year(), today.month(), today.day() + moment.dayOffset, moment.hour, moment.minute);
}

TasksCompanion demoTodoRow(const DemoTodo& todo, bool chinese, const DateTime& today, Instant now) {
  TasksCompanion rest;
  rest.estimatedPomodoros = todo.estimate;
  rest.completedPomodoros = todo.pomodorosDone;
  rest.isCompleted = todo.completedAt.has_value();
  if (todo.completedAt) rest.completedAt = std::optional<Instant>(onDemoDay(today, *todo.completedAt).instant());
  rest.isPinned = todo.pinned;
  rest.sortOrder = todo.sortOrder;
  if (todo.parentId) rest.parentId = std::optional<std::string>(todo.parentId);
  if (todo.due) {
    const DateTime due = onDemoDay(today, *todo.due);
    rest.dueDate = std::optional<std::string>(formatCalendarDate(due));
    rest.dueTime = std::optional<int64_t>(due.hour() * 60 + due.minute());
  }
  if (todo.tags) rest.tags = std::optional<std::string>(todo.tags);
  return TasksCompanion::insert(todo.id, chinese ? todo.chineseTitle : todo.englishTitle,
                                today.plusDays(-30).instant(), now, std::move(rest));
}

// Inserts the setting or replaces the value of an existing key.
Task<void> _setSetting(AppDatabase& database, std::string_view key, std::string value) {
  SettingsCompanion row{.key = std::string(key), .value = std::move(value)};
  return database.insertOrReplace(std::move(row));
}

}  // namespace

const DateTime& kDemoToday() {
  static const DateTime today = DateTime::localFromInstant(SystemClock().now());
  return today;
}

Task<void> seedDemoDatabase(AppDatabase& database, std::string language) {
  return seedDemoDataAt(database, std::move(language), kDemoToday(), std::make_shared<SystemClock>());
}

Task<void> seedDemoDataAt(AppDatabase& database, std::string language, DateTime today,
                          std::shared_ptr<const Clock> clock) {
  // Every owner's rows go; series, profiles and the other settings stay.
  for (const char* sql :
       {"DELETE FROM session_attributions", "DELETE FROM pomodoro_sessions", "DELETE FROM tasks",
        "DELETE FROM settings WHERE key IN ('locale', 'timer_phase', 'timer_status', 'timer_totalSeconds', "
        "'timer_remainingSeconds', 'timer_activeSessionId', 'timer_activeTaskId', "
        "'timer_pendingAttributionSessionId', 'timer_completedWorkCount', 'timer_endAt')"}) {
    co_await database.execute(sql);
  }

  const bool chinese = language == "zh";
  for (const DemoTodo& todo : kDemoTodos) {
    TasksCompanion row = demoTodoRow(todo, chinese, today, clock->now());
    co_await database.insert(std::move(row));
  }

  // The sessions start from the reference day's local midnight, so today's are at the hours
  // the completed todos show (a seed at 09:00 has no session in the future but those after it).
  const Instant now = clock->now();
  const DateTime midnight = today.startOfDay();
  for (const DemoSession& demo : kDemoSessions) {
    const Instant start = midnight.plusDays(demo.dayOffset).plusSeconds(demo.hourOffset * 3600).instant();
    const Instant end = start + 25min;
    const std::string id = uuidV4();
    PomodoroSessionsCompanion rest;
    rest.taskId = std::optional<std::string>(demo.taskId);
    rest.endedAt = std::optional<Instant>(end);
    PomodoroSessionsCompanion session = PomodoroSessionsCompanion::insert(
        id, "work", start, 25, "completed", start, now, std::move(rest));
    co_await database.insert(std::move(session));
    SessionAttributionsCompanion link{.sessionId = id, .taskId = std::string(demo.taskId), .createdAt = end,
                                      .updatedAt = now};
    co_await database.insert(std::move(link));
  }

  PomodoroSessionsCompanion activeRest;
  activeRest.taskId = std::optional<std::string>(kActiveTaskId);
  PomodoroSessionsCompanion active = PomodoroSessionsCompanion::insert(
      kActiveSessionId, "work", now - kActiveElapsed, 25, "running", now, now,
      std::move(activeRest));
  co_await database.insert(std::move(active));

  co_await _setSetting(database, settings_keys::kTimerPhase, "work");
  co_await _setSetting(database, settings_keys::kTimerStatus, "running");
  co_await _setSetting(database, settings_keys::kTimerTotalSeconds, "1500");
  co_await _setSetting(database, settings_keys::kTimerEndAt, formatLocalIsoDateTime(now + kActiveLeft));
  co_await _setSetting(database, settings_keys::kTimerActiveSessionId, kActiveSessionId);
  co_await _setSetting(database, settings_keys::kTimerActiveTaskId, kActiveTaskId);
  co_await _setSetting(database, settings_keys::kTimerCompletedWorkCount, "0");
  co_await _setSetting(database, settings_keys::kTimerPendingAttributionSessionId, "");
  co_await _setSetting(database, "locale", std::move(language));
}

}  // namespace kelvara
