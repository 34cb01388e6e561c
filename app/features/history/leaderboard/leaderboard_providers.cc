/*
 * Makes the leaderboard store and the board's snapshot available through providers.
 * leaderboardStoreProvider builds one store whose backend is looked up again at every load.
 * leaderboardProvider loads through that store and, while a backend exists, invalidates itself
 * when the signed-in id changes. invalidateLeaderboardCache empties the store's cache before
 * invalidating, so the recompute reaches the backend.
 */
#include "app/features/history/leaderboard/leaderboard_providers.h"

#include "app/base/time_providers.h"
#include "app/data/sync/supabase_service.h"
#include "app/features/history/leaderboard/leaderboard_store.h"

namespace kelvara {

const Provider<std::shared_ptr<LeaderboardStore>> leaderboardStoreProvider{
    "leaderboardStore", [](Ref& ref) {
      return LeaderboardStore::create([] { return leaderboardBackendOf(supabaseService().client()); },
                                      ref.read(clockProvider));
    }};

const FutureProvider<LeaderboardSnapshot> leaderboardProvider{
    "leaderboard", [](Ref ref) -> Task<LeaderboardSnapshot> {
      auto store = ref.read(leaderboardStoreProvider);
      if (auto backend = store->backend()) {
        // A sign-out or another account recomputes the board; the cache is kept per user.
        auto seenUser = backend->currentUserId();
        ProviderContainer* container = &ref.container();
        std::weak_ptr<LeaderboardBackend> weak = backend;
        // Each auth event compares ids: an event for the same user changes nothing, while a
        // sign-out (no id) or another id recomputes the board.
        auto watch = std::make_shared<Subscription>(backend->watchUser([=] {
          auto current = weak.lock();
          if (current && current->currentUserId() != seenUser) {
            container->invalidate(leaderboardProvider);
          }
        }));
        // Each compute subscribes anew, so this computation's listener ends when it is disposed
        // instead of piling up beside the next one.
        ref.onDispose([watch] { watch->reset(); });
      }
      co_return co_await store->load();
    }};

void invalidateLeaderboardCache(ProviderContainer& container) {
  container.read(leaderboardStoreProvider)->clearCache();
  container.invalidate(leaderboardProvider);
}

void invalidateLeaderboardCache(const Ref& ref) { invalidateLeaderboardCache(ref.container()); }

}  // namespace kelvara
