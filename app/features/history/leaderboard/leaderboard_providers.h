#pragma once

#include <memory>

#include "app/base/providers/future_provider.h"
#include "app/base/providers/provider.h"
#include "app/features/history/leaderboard/leaderboard_values.h"

namespace kelvara {

class LeaderboardStore;

// The board's fetcher and five-minute cache over the process's backend connection.
extern const Provider<std::shared_ptr<LeaderboardStore>> leaderboardStoreProvider;

// The signed-in user's board: computed on first watch and kept for the run. Only
// invalidateLeaderboardCache fetches again, and a change of account, so that one user is
// never shown another's snapshot.
extern const FutureProvider<LeaderboardSnapshot> leaderboardProvider;

// Empties the cache, then recomputes leaderboardProvider: the backend is always asked.
void invalidateLeaderboardCache(ProviderContainer& container);
void invalidateLeaderboardCache(const Ref& ref);

}  // namespace kelvara
