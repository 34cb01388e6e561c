#pragma once

#include <optional>

#include "app/base/providers/stream_provider.h"
#include "app/data/local/profile_row.h"

namespace kelvara {

// The signed-in user's profile, live; none while nobody is signed in (or the account state
// is still loading). Follows sign-in and sign-out.
extern const StreamProvider<std::optional<Profile>> currentProfileProvider;

}  // namespace kelvara
