#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/base/time.h"
#include "app/features/history/leaderboard/leaderboard_values.h"

namespace kelvara {

// The four procedures' replies, as received.
struct LeaderboardReplies {
  const nlohmann::json& top;
  const nlohmann::json& meta;
  const nlohmann::json& distribution;
  const nlohmann::json& countries;
};

// Decodes and groups the replies by window kind, rows in the order returned. Strict: a reply
// that is not an array, an element that is not an object, a column of another type or a
// forbidden null raises LeaderboardDecodeError naming the procedure and column.
LeaderboardSnapshot groupLeaderboardReplies(const LeaderboardReplies& replies, Instant fetchedAt,
                                            std::string userId);

// "rows={day: 3, week: 0, …} meta=n dist=n countries=n": what a fetch brought, for the log.
std::string describeLeaderboardGrouping(const LeaderboardSnapshot& snapshot);

// The local zone's offset from UTC at `at`, in whole minutes, the remainder dropped toward zero.
int leaderboardTzOffsetMinutes(Instant at);

}  // namespace kelvara
