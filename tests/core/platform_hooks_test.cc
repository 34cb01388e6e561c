#include "app/core/platform_hooks.h"

#include <gtest/gtest.h>

#include "app/base/run_loop.h"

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

}  // namespace
}  // namespace kelvara
