#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/base/time.h"
#include "app/data/local/column.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/value.h"

namespace kelvara {

// One link between a work session and a todo: a row of `session_attributions`, keyed by the pair.
struct SessionAttribution {
  std::string sessionId;
  std::string taskId;
  Instant createdAt;
  Instant updatedAt;
  std::optional<std::string> userId;  // who was signed in when the link was made
  std::optional<Instant> deletedAt;   // the link was removed
  std::optional<Instant> syncedAt;

  bool operator==(const SessionAttribution&) const = default;
};

struct SessionAttributionsTable;

// A change set of `session_attributions`. There is no insert form: callers give every slot.
struct SessionAttributionsCompanion {
  using Table = SessionAttributionsTable;

  Value<std::string> sessionId;
  Value<std::string> taskId;
  Value<Instant> createdAt;
  Value<Instant> updatedAt;
  Value<std::optional<std::string>> userId;
  Value<std::optional<Instant>> deletedAt;
  Value<std::optional<Instant>> syncedAt;
  Value<int64_t> rowid;  // SQLite's own row number; nothing fills it

  std::vector<std::pair<std::string_view, SqlValue>> toColumns() const;

  bool operator==(const SessionAttributionsCompanion&) const = default;
};

struct SessionAttributionsTable {
  using Row = SessionAttribution;
  using Companion = SessionAttributionsCompanion;
  static constexpr std::string_view name = "session_attributions";
  static constexpr std::string_view rowTypeName = "SessionAttribution";
  static constexpr std::string_view companionTypeName = "SessionAttributionsCompanion";
  static constexpr std::array<std::string_view, 2> primaryKey{"session_id", "task_id"};
  static constexpr auto columns = std::make_tuple(
      column("session_id", "sessionId", &SessionAttribution::sessionId, &SessionAttributionsCompanion::sessionId),
      column("task_id", "taskId", &SessionAttribution::taskId, &SessionAttributionsCompanion::taskId),
      column("created_at", "createdAt", &SessionAttribution::createdAt, &SessionAttributionsCompanion::createdAt),
      column("updated_at", "updatedAt", &SessionAttribution::updatedAt, &SessionAttributionsCompanion::updatedAt),
      column("user_id", "userId", &SessionAttribution::userId, &SessionAttributionsCompanion::userId),
      column("deleted_at", "deletedAt", &SessionAttribution::deletedAt, &SessionAttributionsCompanion::deletedAt),
      column("synced_at", "syncedAt", &SessionAttribution::syncedAt, &SessionAttributionsCompanion::syncedAt));
};

std::ostream& operator<<(std::ostream& out, const SessionAttribution& row);
std::ostream& operator<<(std::ostream& out, const SessionAttributionsCompanion& change);

}  // namespace kelvara

