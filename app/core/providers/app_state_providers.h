#pragma once

#include <optional>

#include "app/core/providers/notifier_provider.h"
#include "app/core/providers/stream_provider.h"
#include "app/data/local/profile_row.h"

namespace kelvara {

// A tab index for the main shell to switch to (start-up, links, the tray); the shell sets it
// back to none once it has switched.
extern const StateProvider<std::optional<int>> pendingInitialTabProvider;

// The signed-in user's profile, live; none while nobody is signed in (or the account state
// is still loading). Follows sign-in and sign-out.
extern const StreamProvider<std::optional<Profile>> currentProfileProvider;

}  // namespace kelvara
