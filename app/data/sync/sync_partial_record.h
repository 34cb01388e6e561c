#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvara {

// Realtime records may be partial: for an update the feed leaves out long values the update did
// not change. A key that is there with null is carried (the value was cleared).

// The keys of `table`'s rows on the wire, in upload order ("tasks", "task_series",
// "pomodoro_sessions", "session_attributions"); empty for another table.
const std::vector<std::string>& wireColumns(std::string_view table);

// The keys of `table` that `record` lacks.
std::vector<std::string> missingWireColumns(std::string_view table, const nlohmann::json& record);

}  // namespace kelvara
