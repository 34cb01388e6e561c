/*
 * Returns at once with readyTask(), using none of its arguments.
 */
#include "app/features/timer/attribution_flow.h"

namespace kelvara {

Task<void> showAttributionSheet(ScreenContext&, ShellHooks&, std::string) { return readyTask(); }

}  // namespace kelvara
