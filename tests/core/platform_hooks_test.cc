#include "app/core/platform_hooks.h"

#include <gtest/gtest.h>

#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/core/timer_activity_reporter.h"
#include "app/features/timer/timer_providers.h"

namespace kelvara {
namespace {

TEST(PlatformHooksTest, EveryHookCanBeCalledAnyNumberOfTimesWithoutEffect) {
  int links = 0;
  Subscription listening = WebAuthSession::callbacks().listen([&](const std::string&) { ++links; });
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(&TimerServiceChannel::instance(), &timerServiceChannel);
    EXPECT_EQ(&WindowsProtocolService::_instance(), &windowsProtocolService);
    EXPECT_NO_THROW(runUntilComplete(timerServiceChannel.stopService()));
    EXPECT_NO_THROW(runUntilComplete(AlertWindow::begin()));
    EXPECT_NO_THROW(runUntilComplete(AppActivity::setTimerRunning(round % 2 == 0)));
    EXPECT_EQ(&WebAuthSession::callbacks(), &WebAuthSession::callbacks());
  }
  drainMainLoop();
  EXPECT_EQ(links, 0);
}

// The timer's activity reporter and the platform hook live side by side in one file; by
// default the reporter passes what it is told to the hook.
TEST(PlatformHooksTest, TheTimersActivityReporterCallsTheHookByDefault) {
  ProviderContainer container;
  const std::shared_ptr<TimerActivityReporter> reporter = container.read(appActivityProvider);
  ASSERT_NE(dynamic_cast<PlatformTimerActivityReporter*>(reporter.get()), nullptr);
  EXPECT_NO_THROW(runUntilComplete(reporter->setTimerRunning(true)));
  EXPECT_NO_THROW(runUntilComplete(reporter->setTimerRunning(false)));
  container.dispose();
}

}  // namespace
}  // namespace kelvara
