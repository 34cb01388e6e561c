#pragma once

#include <variant>

#include "app/base/providers/provider.h"

namespace kelvara {

// Once read, and only when a backend is configured: any write of the todo, session or
// attribution repository restarts one 300 ms timer, whose end starts one synchronisation run
// without waiting for it. A run's status message goes to the debug output after
// "[autoSync] "; a failed run is dropped. Disposing it cancels the timer and the subscriptions.
// With the no-op synchronisation it does nothing and builds no repository.
extern const Provider<std::monostate> autoSyncTriggerProvider;

}  // namespace kelvara
