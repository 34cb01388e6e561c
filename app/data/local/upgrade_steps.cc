#include "app/data/local/upgrade_steps.h"

#include <array>

#include "app/data/local/series_conversion.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/upgrade_migrator.h"

namespace kelvara {
namespace {

// Each todo's count of completed pomodoros becomes the number of its live attributions;
// only todos whose count changes are stamped and marked for upload.
constexpr std::string_view kRecountPomodoros =
    "UPDATE tasks SET completed_pomodoros = (SELECT COUNT(*) FROM session_attributions a WHERE a.task_id = "
    "tasks.id AND a.deleted_at IS NULL), updated_at = CAST(strftime('%s','now') AS INTEGER), synced_at = NULL "
    "WHERE completed_pomodoros <> (SELECT COUNT(*) FROM session_attributions a WHERE a.task_id = tasks.id AND "
    "a.deleted_at IS NULL)";

void addSubTodosDeadlinesAndReminders(Connection& c, const UpgradeContext&) {
  addColumn<TasksTable>(c, "parent_id");
  c.execute("ALTER TABLE tasks ADD COLUMN deadline INTEGER NULL");
  addColumn<TasksTable>(c, "reminder_at");
}

void addWholeDayDeadlines(Connection& c, const UpgradeContext&) {
  c.execute(
      "ALTER TABLE tasks ADD COLUMN deadline_is_date_only INTEGER NOT NULL DEFAULT 0 CHECK (deadline_is_date_only "
      "IN (0, 1))");
}

void addRepeatRules(Connection& c, const UpgradeContext&) {
  c.execute("ALTER TABLE tasks ADD COLUMN repeat_type TEXT NULL");
  c.execute("ALTER TABLE tasks ADD COLUMN repeat_config TEXT NULL");
  c.execute("ALTER TABLE tasks ADD COLUMN repeat_end_date INTEGER NULL");
  c.execute("ALTER TABLE tasks ADD COLUMN repeat_template_id TEXT NULL");
  c.execute("ALTER TABLE tasks ADD COLUMN repeat_instance_date INTEGER NULL");
}

void addRepeatCount(Connection& c, const UpgradeContext&) {
  c.execute("ALTER TABLE tasks ADD COLUMN repeat_count INTEGER NULL");
}

void addTags(Connection& c, const UpgradeContext&) { addColumn<TasksTable>(c, "tags"); }

void addFirstIndexes(Connection& c, const UpgradeContext&) {
  for (const char* index : {"idx_tasks_deleted_at", "idx_tasks_parent_id", "idx_tasks_completed",
                            "idx_sessions_started_at", "idx_sessions_status_type"}) {
    createIndex(c, index);
  }
}

void addProfiles(Connection& c, const UpgradeContext&) { createTable<ProfilesTable>(c); }

void addLastReminded(Connection& c, const UpgradeContext&) { addColumn<TasksTable>(c, "last_reminded_at"); }

void addSessionAttributions(Connection& c, const UpgradeContext&) {
  createTable<SessionAttributionsTable>(c);
  createIndex(c, "idx_attributions_session");
  createIndex(c, "idx_attributions_task");
  // Every session's todo link becomes a live attribution, whatever the session's state.
  c.execute(
      "INSERT INTO session_attributions (session_id, task_id, created_at, updated_at, user_id) SELECT id, task_id, "
      "created_at, updated_at, user_id FROM pomodoro_sessions WHERE task_id IS NOT NULL");
  c.execute(kRecountPomodoros);
}

void markRepeatTemplates(Connection& c, const UpgradeContext&) {
  c.execute("ALTER TABLE tasks ADD COLUMN is_template INTEGER NOT NULL DEFAULT 0 CHECK (is_template IN (0, 1))");
  // A top-level, completed todo that repeats and is no instance of another becomes the pattern.
  c.execute(
      "UPDATE tasks SET is_template = 1 WHERE repeat_template_id IS NULL AND repeat_type IS NOT NULL AND "
      "repeat_type != 'none' AND parent_id IS NULL AND is_completed = 1");
}

void snapStoredDays(Connection& c, const UpgradeContext&) {
  // The local calendar day of each value, stored as 00:00 UTC of that day: a multiple of
  // 86400, which the series conversion tells apart from a plain instant.
  c.execute(
      "UPDATE tasks SET deadline = CAST(strftime('%s', datetime(deadline, 'unixepoch', 'localtime', 'start of "
      "day')) AS INTEGER) WHERE deadline_is_date_only = 1 AND deadline IS NOT NULL");
  c.execute(
      "UPDATE tasks SET repeat_instance_date = CAST(strftime('%s', datetime(repeat_instance_date, 'unixepoch', "
      "'localtime', 'start of day')) AS INTEGER) WHERE repeat_instance_date IS NOT NULL");
}

void addAnonymousLeaderboard(Connection& c, const UpgradeContext& context) {
  // A file below version 8 got profiles at step 8 with this column already.
  if (context.fromVersion < 8) return;
  addColumn<ProfilesTable>(c, "anonymous_in_leaderboard");
}

void keepOnlySubTodoAttributions(Connection& c, const UpgradeContext&) {
  // A session attributed to a todo and to a live sub-todo of it keeps only the sub-todo.
  c.execute(
      "UPDATE session_attributions SET deleted_at  = CAST(strftime('%s','now') AS INTEGER),     updated_at  = "
      "CAST(strftime('%s','now') AS INTEGER),     synced_at   = NULL WHERE deleted_at IS NULL   AND EXISTS (     "
      "SELECT 1     FROM session_attributions a2     JOIN tasks c ON c.id = a2.task_id     WHERE a2.session_id = "
      "session_attributions.session_id       AND a2.deleted_at IS NULL       AND c.parent_id = "
      "session_attributions.task_id       AND c.deleted_at IS NULL   )");
  c.execute(kRecountPomodoros);
}

void moveRepeatingTodosToSeries(Connection& c, const UpgradeContext& context) {
  createTable<TaskSeriesTable>(c);
  for (const char* column : {"due_date", "due_time", "series_id", "occurrence_date"}) {
    addColumn<TasksTable>(c, column);
  }
  migrateTasksToSeries(c, context.nowSeconds);
  c.execute("DROP INDEX IF EXISTS idx_tasks_repeat_instance");
  rebuildTable<TasksTable>(c);
  createIndex(c, "idx_tasks_series");
}

constexpr std::array<UpgradeStep, 14> kSteps{{
    {2, addSubTodosDeadlinesAndReminders},
    {3, addWholeDayDeadlines},
    {4, addRepeatRules},
    {5, addRepeatCount},
    {6, addTags},
    {7, addFirstIndexes},
    {8, addProfiles},
    {10, addLastReminded},
    {11, addSessionAttributions},
    {12, markRepeatTemplates},
    {13, snapStoredDays},
    {14, addAnonymousLeaderboard},
    {15, keepOnlySubTodoAttributions},
    {16, moveRepeatingTodosToSeries},
}};

}  // namespace

std::span<const UpgradeStep> upgradeSteps() { return kSteps; }

}  // namespace kelvara
