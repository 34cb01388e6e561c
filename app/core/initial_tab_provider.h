#pragma once

#include <optional>

#include "app/base/providers/notifier_provider.h"
// Callers that reached the profile through this header before it had its own.
#include "app/data/repositories/profile_providers.h"

namespace kelvara {

// A tab index for the main shell to switch to (start-up, links, the tray); the shell sets it
// back to none once it has switched.
extern const StateProvider<std::optional<int>> pendingInitialTabProvider;

}  // namespace kelvara
