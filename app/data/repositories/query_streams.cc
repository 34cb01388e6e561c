/*
 * Reads the signed-in user id from the watched account state, or none while it loads or nobody is
 * signed in.
 */
#include "app/data/repositories/query_streams.h"

#include "app/data/sync/auth_providers.h"

namespace kelvara {

std::optional<std::string> watchSignedInUserId(Ref& ref) {
  const auto& snapshot = ref.watch(authStateProvider).current();
  return snapshot ? snapshot->userId() : std::nullopt;
}

}  // namespace kelvara
