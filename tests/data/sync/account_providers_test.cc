/*
 * Checks the account and sync providers through a `ProviderContainer`. With no backend configured,
 * the auth state resolves at once to the default snapshot and sync is the no-op service. When the
 * auth service is overridden with a fake, a provider watching the auth state follows sign-in and
 * sign-out, and the container's subscription to the fake ends on dispose.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/providers/provider.h"
#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/data/sync/auth_providers.h"
#include "app/data/sync/noop_sync_service.h"
#include "app/data/sync/sync_providers.h"
#include "tests/support/provider_fake_auth.h"

namespace kelvara {
namespace {

TEST(AccountProviders, WithoutABackendTheStateIsSignedOutFromTheFirstRead) {
  ProviderContainer container;
  const auto& state = container.read(authStateProvider);
  // The state is already resolved on the first read, with no loading phase.
  ASSERT_FALSE(state.isLoading());
  EXPECT_EQ(state.current(), AuthStateSnapshot{});
  EXPECT_FALSE(state.current()->configured);
  EXPECT_EQ(container.read(authServiceProvider)->currentUserId(), std::nullopt);
}

TEST(AccountProviders, WithoutABackendSyncIsTheNoopServiceAndBuildsNothingElse) {
  ProviderContainer container;
  auto sync = container.read(syncServiceProvider);
  EXPECT_NE(dynamic_cast<NoopSyncService*>(sync.get()), nullptr);
  EXPECT_EQ(container.read(syncServiceProvider), sync);  // one service for the run
  // Reading the sync service also built the auth service, and nothing else. The list is in build
  // order.
  EXPECT_EQ(container.builtProviders(), (std::vector<std::string>{"syncService", "authService"}));
  // Syncing through the no-op service completes with a default `SyncStatus`.
  EXPECT_EQ(runUntilComplete(sync->syncNow()), SyncStatus{});
}

TEST(AccountProviders, TheAccountStateFollowsSignInAndSignOut) {
  auto auth = std::make_shared<testing::FakeAuthService>();
  // Because it uses `ref.watch`, this provider is recomputed when the auth state changes. It gives
  // "(nobody)" when there is no snapshot or no user.
  const Provider<std::string> owner{"owner", [](Ref& ref) {
                                      const auto& snapshot = ref.watch(authStateProvider).current();
                                      return snapshot && snapshot->user ? snapshot->user->id
                                                                        : "(nobody)";
                                    }};
  ProviderContainer container({authServiceProvider.overrideWithValue(auth)});
  EXPECT_EQ(container.read(owner), "(nobody)");

  auth->signIn("user-1", "ada@example.com");
  EXPECT_EQ(container.read(owner), "user-1");
  const auto& state = container.read(authStateProvider).current();
  EXPECT_TRUE(state->configured);
  EXPECT_EQ(state->user->email, "ada@example.com");

  auth->signOutNow();
  EXPECT_EQ(container.read(owner), "(nobody)");
  // The auth state provider holds exactly one watcher on the fake, and disposing the container
  // releases it.
  EXPECT_EQ(auth->openWatchers(), 1u);
  container.dispose();
  EXPECT_EQ(auth->openWatchers(), 0u);
}

}  // namespace
}  // namespace kelvara
