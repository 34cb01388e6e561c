/*
 * Defines the pending-tab state and the live profile stream of whoever is signed in.
 */
#include "app/core/providers/app_state_providers.h"

#include <memory>
#include <string>

#include "app/core/providers/app_state_streams.h"
#include "app/core/providers/auth_providers.h"
#include "app/core/providers/repository_providers.h"

namespace kelvara {

const StateProvider<std::optional<int>> pendingInitialTabProvider{"pendingInitialTab", std::optional<int>()};

const StreamProvider<std::optional<Profile>> currentProfileProvider{
    "currentProfile", [](Ref& ref) -> ValueStream<std::optional<Profile>> {
      const std::optional<std::string> userId = watchSignedInUserId(ref);
      // With no user id the stream is a single none, and the profile repository is never watched.
      if (!userId) return ValueStream<std::optional<Profile>>::just(std::nullopt);
      std::shared_ptr<ProfileRepository> profiles = ref.watch(profileRepoProvider);
      return streamOfQuery(profiles, profiles->watch(*userId));
    }};

}  // namespace kelvara
