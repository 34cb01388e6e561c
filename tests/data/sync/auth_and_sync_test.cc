/*
 * Checks the two stand-alone services used without a backend. The auth service reports "not
 * configured" with no user, and its watch emits one default snapshot, then completes. The sync
 * service finishes immediately with a disabled, empty status.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/base/run_loop.h"
#include "app/data/sync/noop_sync_service.h"
#include "app/data/sync/signed_out_auth_service.h"

namespace kelvara {
namespace {

TEST(SignedOutAuthService, ReportsNoBackendAndNobodyOnceAndEnds) {
  SignedOutAuthService auth;
  EXPECT_FALSE(auth.current().configured);
  EXPECT_EQ(auth.current().user, std::nullopt);
  EXPECT_EQ(auth.currentUserId(), std::nullopt);

  std::vector<AuthStateSnapshot> values;
  int ends = 0;
  // The third callback counts completion; the error slot is left empty.
  auto sub = auth.watch().subscribe(
      {[&](const AuthStateSnapshot& s) { values.push_back(s); }, {}, [&] { ++ends; }});
  // Both the single value and the completion arrive during `subscribe`, before any loop runs.
  EXPECT_EQ(values, (std::vector<AuthStateSnapshot>{AuthStateSnapshot{}}));
  EXPECT_EQ(ends, 1);
}

TEST(NoopSyncService, EndsAtOnceDisabledWithNothingPendingAndNoMessage) {
  NoopSyncService sync;
  const SyncStatus status = runUntilComplete(sync.syncNow());
  EXPECT_FALSE(status.enabled);
  EXPECT_EQ(status.pendingTasks + status.pendingSessions + status.pendingAttributions, 0);
  EXPECT_EQ(status.message, std::nullopt);
}

}  // namespace
}  // namespace kelvara
