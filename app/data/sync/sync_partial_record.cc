/*
 * Gives the wire key list of each synced table and finds which of those keys a realtime record
 * lacks. The lists come from encoding a default row of each kind and reading its keys, so they
 * follow the encoders' key order.
 */
#include "app/data/sync/sync_partial_record.h"

#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

namespace {

std::vector<std::string> keysOf(const nlohmann::ordered_json& row) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : row.items()) keys.push_back(key);
  return keys;
}

}  // namespace

const std::vector<std::string>& wireColumns(std::string_view table) {
  // The upload forms name every column, so the lists cannot drift from them.
  static const std::vector<std::string> tasks = keysOf(taskToWire(TaskRow{}, ""));
  // Function-local statics: each list is built once on the first call, and later calls return the
  // same vector.
  static const std::vector<std::string> series = keysOf(seriesToWire(TaskSeriesRow{}, ""));
  static const std::vector<std::string> sessions = keysOf(sessionToWire(PomodoroSession{}, ""));
  static const std::vector<std::string> attributions = keysOf(attributionToWire(SessionAttribution{}, ""));
  // Returned by reference for an unknown table, so it must outlive the call, which a static does.
  static const std::vector<std::string> none;
  if (table == "tasks") return tasks;
  if (table == "task_series") return series;
  if (table == "pomodoro_sessions") return sessions;
  if (table == "session_attributions") return attributions;
  return none;
}

std::vector<std::string> missingWireColumns(std::string_view table, const nlohmann::json& record) {
  std::vector<std::string> missing;
  // A record that is not an object is reported as lacking nothing.
  if (!record.is_object()) return missing;
  for (const auto& key : wireColumns(table)) {
    if (!record.contains(key)) missing.push_back(key);
  }
  return missing;
}

}  // namespace kelvara
