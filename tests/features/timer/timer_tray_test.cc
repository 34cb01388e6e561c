/*
 * Tests that showTimerOnTray turns a TimerState into the call recorded by a recording tray
 * service, and that the no-op tray service completes each operation without running the flash
 * callback.
 */
#include "app/features/timer/timer_tray.h"

#include <gtest/gtest.h>

#include "app/base/run_loop.h"
#include "tests/support/timer_recording_tray.h"

namespace kelvara {
namespace {

// Idle gives "idle" whatever the phase. Otherwise the phase picks work or break, and the value is
// the elapsed fraction: 1500 total with 750 left is 0.5, and 300 with 75 left is 0.75. A zero
// total gives 0.
TEST(TimerTray, PictureFollowsStatusAndPhase) {
  const struct {
    TimerPhase phase;
    TimerStatus status;
    int64_t total;
    int64_t remaining;
    const char* call;
  } cases[] = {
      {TimerPhase::work, TimerStatus::idle, 1500, 1500, "idle"},
      {TimerPhase::rest, TimerStatus::idle, 300, 300, "idle"},
      {TimerPhase::work, TimerStatus::running, 1500, 750, "work 0.5"},
      {TimerPhase::work, TimerStatus::paused, 1500, 1500, "work 0"},
      {TimerPhase::rest, TimerStatus::running, 300, 75, "break 0.75"},
      {TimerPhase::longRest, TimerStatus::paused, 900, 0, "break 1"},
      {TimerPhase::work, TimerStatus::running, 0, 0, "work 0"},
  };
  for (const auto& c : cases) {
    testing::RecordingTrayIconService tray;
    TimerState state;
    state.phase = c.phase;
    state.status = c.status;
    state.totalSeconds = c.total;
    state.remainingSeconds = c.remaining;
    showTimerOnTray(tray, state);
    // The loop is drained so the tray call has been recorded before the comparison.
    drainMainLoop();
    EXPECT_EQ(tray.calls, std::vector<std::string>{c.call}) << state;
  }
}

// flashCompletion, update and setIdle all complete, but the flash callback never runs, so done
// stays false.
TEST(TimerTray, NoopTrayCompletesAtOnceWithoutRunningTheFlashCallback) {
  NoopTrayIconService tray;
  bool done = false;
  runUntilComplete(tray.flashCompletion([&] { done = true; }, true));
  runUntilComplete(tray.update(0.5));
  runUntilComplete(tray.setIdle());
  EXPECT_FALSE(done);
}

}  // namespace
}  // namespace kelvara
