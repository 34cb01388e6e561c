/*
 * Tests SniTrayIconService, which turns progress and mode into a tray picture name and sends its
 * asset path to a TrayPictureTarget. Here RecordingPictures collects the paths, and take() hands
 * them back as bare names. Progress maps to steps 00 to 11 per mode; a flash shows step 12 for two
 * seconds on FakeTime, during which updates send nothing. A picture is sent only when the step or
 * mode differs from the last one sent. init() must come first: without it the service sends
 * nothing and a flash completes at once without calling its callback.
 */
#include "app/core/tray/sni_tray_icon_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/base/run_loop.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeTime;
using testing::utcInstant;

// Records the pictures it is given, by name ("work_06" for "assets/tray/work_06.png").
class RecordingPictures final : public TrayPictureTarget {
 public:
  Task<void> setIconAsset(std::string assetPath) override {
    paths.push_back(assetPath);
    co_return;
  }
  std::vector<std::string> take() {
    std::vector<std::string> names;
    // std::exchange empties `paths`, so each take() sees only what was sent since the previous
    // one.
    for (const auto& path : std::exchange(paths, {})) {
      const std::string prefix = "assets/tray/", suffix = ".png";
      EXPECT_EQ(path.substr(0, prefix.size()), prefix);
      EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix);
      names.push_back(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
    }
    return names;
  }
  std::vector<std::string> paths;
};

using Names = std::vector<std::string>;

// A work flash whose end is recorded in `ended`.
Task<void> awaitFlash(TrayIconService& service, int& done, bool& ended) {
  // `ended` is set when the awaited flash completes, either at its end or when a later flash
  // replaces it.
  co_await service.flashCompletion([&done] { ++done; }, true);
  ended = true;
}

class TrayIconServiceTest : public ::testing::Test {
 protected:
  void run(Task<void> task) { runUntilComplete(std::move(task)); }
  void start() {
    run(service.init());
    EXPECT_EQ(pictures.take(), Names{"idle"});
  }
  // Starts a flash; it completes only when its two seconds are over.
  void flash(bool isWork, int& done) {
    // Detached because the flash completes only when fake time passes; draining lets it send its
    // picture and start its timer.
    detach(service.flashCompletion([&done] { ++done; }, isWork), "flash");
    drainMainLoop();
  }

  FakeTime time{utcInstant(2025, 3, 14, 9, 0, 0)};
  RecordingPictures pictures;
  SniTrayIconService service{time, pictures};
};

TEST_F(TrayIconServiceTest, ProgressShowsItsTwelfth) {
  struct Case {
    double progress;
    const char* name;
  };
  // The step is progress × 12 rounded half away from zero and clamped to 0..11: 0.04 gives 0.48,
  // so 0; 0.05 gives 0.6, so 1; 1.0 gives 12, kept to 11; a negative value gives 0.
  const Case cases[] = {{0, "work_00"},   {0.04, "work_00"}, {0.05, "work_01"}, {0.5, "work_06"},
                        {0.95, "work_11"}, {1.0, "work_11"},  {1.3, "work_11"},  {-0.2, "work_00"}};
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    // The step is reset to idle so that each case differs from the picture shown last.
    run(service.setIdle());  // so that every case shows its picture
    pictures.take();
    run(service.update(c.progress));
    EXPECT_EQ(pictures.take(), Names{c.name});
  }
  // Halves go away from zero: 1/24 is step 1; 23/24 would be 12, kept to 11.
  EXPECT_EQ(trayProgressStep(1.0 / 24), 1);
  EXPECT_EQ(trayProgressStep(23.0 / 24), 11);
  EXPECT_EQ(trayProgressStep(std::nan("")), 0);
}

TEST_F(TrayIconServiceTest, APictureIsSentOnlyWhenStepOrModeChanges) {
  start();
  run(service.setIdle());  // right after init: already idle
  EXPECT_EQ(pictures.take(), Names{});
  // 0.10 × 12 = 1.2 and 0.11 × 12 = 1.32 both round to step 1, so only one picture is sent.
  run(service.update(0.10));
  run(service.update(0.11));
  EXPECT_EQ(pictures.take(), Names{"work_01"});
  run(service.update(0.5));
  run(service.setBreak(0.5));
  // 0.52 × 12 = 6.24 stays at step 6 in break mode, so nothing more is sent.
  run(service.setBreak(0.52));
  EXPECT_EQ(pictures.take(), (Names{"work_06", "break_06"}));
  run(service.setIdle());
  run(service.setIdle());
  EXPECT_EQ(pictures.take(), Names{"idle"});
}

TEST_F(TrayIconServiceTest, AFlashHoldsForTwoSecondsThenLetsTheSameStepBack) {
  start();
  run(service.update(0.5));
  pictures.take();
  int done = 0;
  flash(true, done);
  EXPECT_EQ(pictures.take(), Names{"work_12"});
  // These changes arrive during the flash: none is shown, and none is shown when the flash ends.
  run(service.update(0.9));
  run(service.setBreak(0.1));
  run(service.setIdle());
  time.advance(1999ms);
  EXPECT_EQ(pictures.take(), Names{});
  EXPECT_EQ(done, 0);
  time.advance(1ms);
  drainMainLoop();
  EXPECT_EQ(done, 1);
  // After the flash the step shown before it is shown again.
  run(service.update(0.5));
  // The flash reset what was last shown, so step 6 is sent again though it was the step before the
  // flash.
  EXPECT_EQ(pictures.take(), Names{"work_06"});
  EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST_F(TrayIconServiceTest, ALaterFlashDropsTheEarlierOnesCallback) {
  start();
  int first = 0, second = 0;
  bool firstEnded = false;
  detach(awaitFlash(service, first, firstEnded), "flash");
  drainMainLoop();
  // The second flash starts one second into the first; it replaces the first and its two seconds
  // count from its own start.
  time.advance(1s);
  flash(false, second);
  // The replaced flash has ended: nothing of it is left waiting.
  EXPECT_TRUE(firstEnded);
  EXPECT_EQ(pictures.take(), (Names{"work_12", "break_12"}));
  // 1.5 s after the second flash started, 2.5 s after the first, neither callback has run.
  time.advance(1500ms);
  drainMainLoop();
  EXPECT_EQ(first + second, 0);
  time.advance(500ms);
  drainMainLoop();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST_F(TrayIconServiceTest, DisabledDoesNothingAtAll) {
  int done = 0;
  run(service.update(0.5));
  run(service.setBreak(0.5));
  run(service.setIdle());
  // Without init, the service is disabled and the flash completes immediately, without calling the
  // callback.
  run(service.flashCompletion([&done] { ++done; }, true));  // completes at once
  time.advance(3s);
  drainMainLoop();
  EXPECT_EQ(pictures.take(), Names{});
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(service.enabled());
}

}  // namespace
}  // namespace kelvara
