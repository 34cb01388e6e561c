#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/time.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/value.h"

// Pieces shared by the data-access objects.
namespace kelvara::dao {

// A row is live while it has no deletion time.
inline constexpr std::string_view kLive = "deleted_at IS NULL";
// The owner condition: with nobody signed in only owner-less rows, else the user's own.
// "IS ?" matches a bound NULL as well as a bound id.
inline constexpr std::string_view kOwnedBy = "user_id IS ?";
// Membership in an id list bound as one JSON array parameter (never spliced into the SQL).
inline constexpr std::string_view kInIdList = "IN (SELECT value FROM json_each(?))";

inline SqlValue ownerValue(const std::optional<std::string>& owner) { return sqlValueOf(owner); }

// The JSON array text of the ids, bound to kInIdList.
SqlValue idListValue(const std::vector<std::string>& ids);
// The JSON text of composite keys, an array of arrays of their parts.
SqlValue keyListValue(const std::vector<std::vector<std::string>>& keys);

// updated_at := now, synced_at := NULL: a local change waiting for upload.
template <typename Companion>
Companion changeStamp(Instant now) {
  Companion change;
  change.updatedAt = now;
  change.syncedAt = std::nullopt;
  return change;
}

// The change stamp plus deleted_at := now.
template <typename Companion>
Companion deleteStamp(Instant now) {
  Companion change = changeStamp<Companion>(now);
  change.deletedAt = now;
  return change;
}

}  // namespace kelvara::dao
