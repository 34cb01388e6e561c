/*
 * Hands the timer's running state straight to the platform's activity hook.
 */
#include "app/core/timer_activity_reporter.h"

#include "app/core/platform_hooks.h"

namespace kelvara {

Task<void> PlatformTimerActivityReporter::setTimerRunning(bool running) { return AppActivity::setTimerRunning(running); }

}  // namespace kelvara
