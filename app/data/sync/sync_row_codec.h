#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/base/time.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/session_attribution_row.h"
#include "app/data/local/task_row.h"
#include "app/data/local/task_series_row.h"

namespace kelvara {

// A remote row that cannot be converted: a required key missing or of another type, or a
// strict instant that does not parse. The text names the table, the row and the key.
class SyncRowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rows on the wire: keys in the remote table's order, instants in UTC with milliseconds,
// `user_id` the signed-in user whatever the local owner; `synced_at` and `last_reminded_at`
// never go up. A series' malformed repeat days raise (that upload fails).
nlohmann::ordered_json taskToWire(const TaskRow& row, const std::string& userId);
nlohmann::ordered_json seriesToWire(const TaskSeriesRow& row, const std::string& userId);
nlohmann::ordered_json sessionToWire(const PomodoroSession& row, const std::string& userId);
nlohmann::ordered_json attributionToWire(const SessionAttribution& row, const std::string& userId);

// Received rows as complete change sets (every column of the wire table) with `synced_at`.
// Raise SyncRowError when the row cannot be converted.
TasksCompanion taskFromWire(const nlohmann::json& row, Instant syncedAt);
TaskSeriesCompanion seriesFromWire(const nlohmann::json& row, Instant syncedAt);
PomodoroSessionsCompanion sessionFromWire(const nlohmann::json& row, Instant syncedAt);
SessionAttributionsCompanion attributionFromWire(const nlohmann::json& row, Instant syncedAt);

// The row's `updated_at` read leniently: none when absent, not a text or unparseable.
std::optional<Instant> remoteUpdatedAt(const nlohmann::json& row);

// Whether two wire values of one column are the same value: instants compare as instants (the
// backend writes them in its own form).
bool sameWireValue(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace kelvara
