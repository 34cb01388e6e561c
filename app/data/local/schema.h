/*
 * Declares the fixed schema: the index definitions with their literal create statements, and the
 * entity list that createSchema walks for a new file. Each entity pairs a kind and a name with the
 * exact statement that is run. Together they describe what a fresh database at kSchemaVersion
 * contains. The index statements carry no IF NOT EXISTS, so running them on a file that already
 * has those indexes fails.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/profile_row.h"
#include "app/data/local/schema_version.h"
#include "app/data/local/session_attribution_row.h"
#include "app/data/local/setting_row.h"
#include "app/data/local/task_row.h"
#include "app/data/local/task_series_row.h"

namespace kelvara {

class Connection;


// `name` is the SQL name as it appears in `statement`; `handle` is a separate camel-case label.
struct IndexDefinition {
  std::string_view handle;
  std::string_view name;
  std::string_view statement;
};

// The eight indexes, each made by exactly this statement.
inline constexpr std::array<IndexDefinition, 8> kIndexes{{
    {"idxTasksDeletedAt", "idx_tasks_deleted_at", "CREATE INDEX idx_tasks_deleted_at ON tasks (deleted_at)"},
    {"idxTasksParentId", "idx_tasks_parent_id", "CREATE INDEX idx_tasks_parent_id ON tasks (parent_id, deleted_at)"},
    {"idxTasksCompleted", "idx_tasks_completed",
     "CREATE INDEX idx_tasks_completed ON tasks (is_completed, completed_at)"},
    {"idxTasksSeries", "idx_tasks_series", "CREATE INDEX idx_tasks_series ON tasks (series_id, occurrence_date)"},
    {"idxSessionsStartedAt", "idx_sessions_started_at",
     "CREATE INDEX idx_sessions_started_at ON pomodoro_sessions (started_at)"},
    {"idxSessionsStatusType", "idx_sessions_status_type",
     "CREATE INDEX idx_sessions_status_type ON pomodoro_sessions (status, type, deleted_at)"},
    {"idxAttributionsSession", "idx_attributions_session",
     "CREATE INDEX idx_attributions_session ON session_attributions (session_id, deleted_at)"},
    {"idxAttributionsTask", "idx_attributions_task",
     "CREATE INDEX idx_attributions_task ON session_attributions (task_id, deleted_at)"},
}};

// Tells tables from indexes in allSchemaEntities; createSchema runs both kinds the same way.
enum class SchemaEntityKind { table, index };

struct SchemaEntity {
  SchemaEntityKind kind;
  std::string name;
  // Run verbatim, so it must be a complete statement that SQLite accepts on its own.
  std::string createStatement;
};

// The six tables, then the eight indexes, in creation order.
const std::vector<SchemaEntity>& allSchemaEntities();

// Creates every entity of a new database in order (the caller holds the transaction).
void createSchema(Connection& connection);

}  // namespace kelvara
