// The chooser driven by the real timer engine over a whole work period.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/features/timer/timer_providers.h"
#include "app/core/tray/sni_tray_icon_service.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// Keeps the full asset paths in the order they were sent.
class RecordingPictures final : public TrayPictureTarget {
 public:
  Task<void> setIconAsset(std::string assetPath) override {
    paths.push_back(assetPath);
    co_return;
  }
  std::vector<std::string> paths;
};

class TrayIconTimerTest : public testing::TimerEngineTest {
 protected:
  TrayIconTimerTest() {
    // The aliasing shared_ptr has no owner, so the engine gets the fixture's service without ever
    // deleting it.
    extraOverrides.push_back(trayIconServiceProvider.overrideWithValue(
        std::shared_ptr<TrayIconService>(std::shared_ptr<void>(), &service)));
  }
  void SetUp() override {
    await(service.init());
    engine();
    settle();
    // Paths from init and the engine's startup are dropped, so only the work period's pictures are
    // counted.
    pictures.paths.clear();
  }

  RecordingPictures pictures;
  SniTrayIconService service{time, pictures};
};

TEST_F(TrayIconTimerTest, AWorkPeriodChangesThePictureAtMostThirteenTimes) {
  await(engine().start());
  // One-second ticks through 1500 seconds, so the engine's timers fire along the way.
  for (int second = 0; second < 25 * 60; ++second) time.advance(1s);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  const std::vector<std::string> during = pictures.paths;
  ASSERT_FALSE(during.empty());
  // work_00 to work_11 once each, then the work_12 flash, make thirteen.
  EXPECT_EQ(during.size(), 13u) << "the twelve steps and the flash, once each";
  EXPECT_EQ(during.front(), "assets/tray/work_00.png");
  EXPECT_EQ(during.back(), "assets/tray/work_12.png");
  // Two seconds later the flash ends and the idle break-to-come is shown.
  time.advance(2s);
  settle();
  EXPECT_EQ(pictures.paths.size(), during.size() + 1);
  EXPECT_EQ(pictures.paths.back(), "assets/tray/idle.png");
}

}  // namespace
}  // namespace kelvara
