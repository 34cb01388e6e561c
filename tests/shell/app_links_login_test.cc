// The program's own sign-in handling in front of the navigation links (no backend configured).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/initial_tab_provider.h"
#include "app/shell/app_links.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara::testing {
namespace {

class AppLinksLoginTest : public TimerEngineTest {
 protected:
  std::string handle(const std::string& link) {
    auto links = std::make_shared<AppLinks>(container());
    ::testing::internal::CaptureStderr();
    await(links->_handleAppLink(link));
    settle();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(AppLinksLoginTest, LoginLinksStopHereAndOthersRouteOnWithoutTheirFragment) {
  // No access token: no login link; the routing logs it without the secret.
  const std::string routed = handle("kelvara://login-callback#refresh_token=secret-r");
  EXPECT_NE(routed.find("Deep link ignored: kelvara://login-callback"), std::string::npos) << routed;
  EXPECT_EQ(routed.find("secret-r"), std::string::npos) << routed;

  // A login link, offline: consumed with its diagnostic, never routed or quoted.
  const std::string dropped = handle("kelvara://login-callback#access_token=secret-a&app_state=S");
  EXPECT_EQ(dropped, "OAuth callback dropped: Supabase not configured.\n");

  container().notifier(pendingInitialTabProvider).setState(std::nullopt);
  handle("kelvara://open?tab=timer");
  EXPECT_TRUE(container().read(pendingInitialTabProvider).has_value());
}

}  // namespace
}  // namespace kelvara::testing
