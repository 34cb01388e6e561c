/*
 * Defines the pending-tab provider, which starts empty so that no switch is pending.
 */
#include "app/core/initial_tab_provider.h"

namespace kelvara {

const StateProvider<std::optional<int>> pendingInitialTabProvider{"pendingInitialTab", std::optional<int>()};

}  // namespace kelvara
