#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/base/event_stream.h"
#include "app/data/repositories/reminder_scheduler.h"
#include "app/data/repositories/task_repository.h"
#include "tests/support/provider_fake_auth.h"
#include "tests/support/store_fixture.h"

namespace kelvara::testing {

// Records every reminder call in order, as the notification service would receive them.
class RecordingReminderScheduler final : public ReminderScheduler {
 public:
  struct Call {
    bool armed = false;  // scheduleReminder, else cancelReminder
    std::string taskId;
    std::string title;
    std::vector<std::string> tags;
    bool isSubtask = false;
    Instant when{};
  };

  void scheduleReminder(const std::string& taskId, const std::string& title, const std::vector<std::string>& tags,
                        bool isSubtask, Instant when) override {
    calls.push_back({true, taskId, title, tags, isSubtask, when});
  }
  void cancelReminder(const std::string& taskId) override { calls.push_back({false, taskId, {}, {}, false, {}}); }

  // "+id" for each arming, "-id" for each disarming, in order.
  std::vector<std::string> log() const {
    std::vector<std::string> entries;
    for (const auto& call : calls) entries.push_back((call.armed ? "+" : "-") + call.taskId);
    return entries;
  }
  std::vector<std::string> takeLog() {
    auto entries = log();
    calls.clear();
    return entries;
  }

  std::vector<Call> calls;
};

// A todo repository over a database file in a temporary directory, with a fake clock and
// scheduler, an account a test signs in and out, and recorded reminders and writes.
class TodoRepositoryTest : public StoreTest {
 public:
  TodoRepositoryTest();

  // Writes announced since the last call, after the main loop has delivered them.
  int takeWrites();

  // The stored row; fails the test when there is none.
  TaskRow todo(const std::string& id);
  TaskSeriesRow seriesRow(const std::string& id);
  // Inserts a row as given; id, title and times are filled in when absent.
  void insertTodo(std::string id, TasksCompanion rest = {});
  void insertSeries(std::string id, TaskSeriesCompanion rest = {});
  // An occurrence of the series on `date` (its due date too unless `rest` gives one).
  void insertOccurrence(std::string id, std::string seriesId, std::string date, TasksCompanion rest = {});

  // The live todos of a series, by occurrence date.
  std::vector<TaskRow> occurrencesOf(const std::string& seriesId);
  std::vector<TaskRow> childrenOf(const std::string& parentId);  // live ones, by sort order
  // Every row of the table, deleted ones included, by id: to prove nothing changed.
  std::vector<TaskRow> allTodos();
  std::vector<TaskSeriesRow> allSeries();

  FakeAuthService auth;
  RecordingReminderScheduler reminders;
  TaskRepository repo{db(), auth, time, time, reminders};

 private:
  int _writes = 0;
  Subscription _writesSubscription;
};

std::vector<std::string> idsOf(const std::vector<TaskRow>& rows);

}  // namespace kelvara::testing
