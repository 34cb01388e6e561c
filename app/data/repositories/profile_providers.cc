/*
 * Supplies the signed-in user's profile as a live stream. It watches the account state for the
 * user id and returns a single none when there is no id. Otherwise it turns the profile
 * repository's watched query into a stream, and that stream holds the repository.
 */
#include "app/data/repositories/profile_providers.h"

#include <memory>
#include <string>

#include "app/data/repositories/query_streams.h"
#include "app/data/repositories/repository_providers.h"

namespace kelvara {

const StreamProvider<std::optional<Profile>> currentProfileProvider{
    "currentProfile", [](Ref& ref) -> ValueStream<std::optional<Profile>> {
      const std::optional<std::string> userId = watchSignedInUserId(ref);
      // The provider watches the account state, so signing in or out rebuilds the stream.
      if (!userId) return ValueStream<std::optional<Profile>>::just(std::nullopt);
      std::shared_ptr<ProfileRepository> profiles = ref.watch(profileRepoProvider);
      // Passing `profiles` with the query keeps the repository alive for as long as the stream is
      // listened to.
      return streamOfQuery(profiles, profiles->watch(*userId));
    }};

}  // namespace kelvara
