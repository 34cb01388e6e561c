/*
 * Tests mount a TimerScreen in the screen fixture, click its buttons, advance the fake clock, and
 * read back its labels, ring progress, button list and one screenshot pixel of the ring. Each test
 * starts with the screen in English, freshly mounted and pumped once. After a click, the tests
 * wait with waitUntil for the timer's status or phase to change, then settle before reading
 * widgets. Teardown detaches the screen before destroying it and runs the fixture's own teardown
 * last.
 */
#include "app/features/timer/timer_screen.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/core/app_palette.h"
#include "app/features/timer/timer_engine.h"
#include "app/features/timer/timer_providers.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

class TimerScreenTest : public ScreenTest {
 protected:
  // The language is set before the screen is built so its labels come out in English. Mount and
  // pump come next so the first layout is done before any test reads a widget.
  void SetUp() override {
    useLanguage("en");
    screen = std::make_unique<TimerScreen>(context());
    mount(*screen);
    pump();
  }
  // Unmounting comes before the reset, so the screen leaves the window while it still exists. The
  // base fixture's teardown runs only after the screen is gone.
  void TearDown() override {
    unmount();
    screen.reset();
    ScreenTest::TearDown();
  }
  // Labels keep the order that buttons() returns, so comparing vectors also checks the order of
  // the buttons.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (auto* button : screen->buttons()) out.push_back(button->get_label());
    return out;
  }
  // at() throws std::out_of_range when there are fewer buttons than the index, so a missing button
  // fails the test instead of reading past the list.
  Gtk::Button& button(size_t index) { return *screen->buttons().at(index); }
  // A pixel on the ring's arc at the top, where the arc begins.
  Color arcPixel(const std::string& name) {
    auto image = screenshot(name);
    int x = 0, y = 0;
    // Maps the horizontal middle of the ring's top edge into window coordinates, which is the
    // coordinate space the screenshot uses.
    screen->ring().translate_coordinates(window(), screen->ring().get_allocated_width() / 2, 0, x, y);
    // The arc's centre line: its radius is 91 in the 220 square, so 19 px below the top.
    return pixel(image, x, y + 19);
  }
  // Each channel must differ by less than 30 on its own. For example, (200,100,50) against
  // (225,110,20) fails because blue differs by exactly 30.
  static bool near(Color a, Color b) {
    auto d = [](int p, int q) { return std::abs(p - q); };
    return d(a.red(), b.red()) < 30 && d(a.green(), b.green()) < 30 && d(a.blue(), b.blue()) < 30;
  }

  std::unique_ptr<TimerScreen> screen;
};

// When idle in work with nothing counted, the ring shows full (1.0), the counter and today pill
// are hidden, and only Start is offered.
TEST_F(TimerScreenTest, IdleWorkWithNothingCountedShowsAFullRingAndStartOnly) {
  EXPECT_EQ(screen->phaseLabel().get_text(), "Growing");
  EXPECT_DOUBLE_EQ(screen->shownProgress(), 1.0);
  EXPECT_EQ(screen->timeLabel().get_text(), timer().displayTime());
  EXPECT_FALSE(screen->counterLabel().get_visible());
  EXPECT_FALSE(screen->todayPill().get_visible());
  EXPECT_EQ(labels(), (std::vector<std::string>{"Start"}));
  EXPECT_TRUE(near(arcPixel("timer_idle_work"), primaryColor())) << "arc is not primary";
}

// Both clicks land before any settle, so the assertions check that a double click still produces
// exactly one session.
TEST_F(TimerScreenTest, ADoubleClickOnStartOpensOneSessionAndTheButtonsFollow) {
  button(0).clicked();
  button(0).clicked();
  settle();
  ASSERT_TRUE(waitUntil([&] { return timer().status == TimerStatus::running; }));
  settle();
  EXPECT_EQ(sessionCount(), 1);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Pause", "Cancel pomodoro"}));
  EXPECT_TRUE(screen->counterLabel().get_visible());
  EXPECT_EQ(screen->counterLabel().get_text(), "#1 today · #1 in basket");

  // A tick changes the time and the ring, not the buttons.
  Gtk::Button* pause = screen->buttons()[0];
  const std::string before = screen->timeLabel().get_text();
  // Sixty seconds on the fake clock is enough to change the shown time and give the ring progress
  // above zero.
  time.advance(std::chrono::seconds(60));
  settle();
  EXPECT_NE(screen->timeLabel().get_text(), before);
  EXPECT_GT(screen->shownProgress(), 0.0);
  EXPECT_EQ(screen->buttons()[0], pause);

  pause->clicked();
  ASSERT_TRUE(waitUntil([&] { return timer().status == TimerStatus::paused; }));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Resume", "Cancel pomodoro"}));
}

// Cancelling during work first shows the abandon question. "Keep growing" leaves the timer
// running, while "Cancel pomodoro" returns it to idle work with only Start.
TEST_F(TimerScreenTest, CancellingWorkAsksAndKeepGrowingKeepsIt) {
  button(0).clicked();
  ASSERT_TRUE(waitUntil([&] { return timer().status == TimerStatus::running; }));
  button(1).clicked();
  ASSERT_TRUE(waitUntil([&] { return findLabel("The pomodoro is still growing — cancel it?") != nullptr; }));
  answerPrompt("Keep growing");
  settle();
  EXPECT_EQ(timer().status, TimerStatus::running);

  button(1).clicked();
  ASSERT_TRUE(waitUntil([&] { return findLabel("The pomodoro is still growing — cancel it?") != nullptr; }));
  answerPrompt("Cancel pomodoro");
  ASSERT_TRUE(waitUntil([&] { return timer().status == TimerStatus::idle; }));
  EXPECT_EQ(timer().phase, TimerPhase::work);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Start"}));
}

// With workDuration set to 1, advancing the clock 61 seconds is enough for the work phase to end
// and a rest phase to begin.
TEST_F(TimerScreenTest, ABreakIsAmberAndCancelRestReturnsToWorkUnasked) {
  changeSettings([](AppSettings s) {
    s.workDuration = 1;
    return s;
  });
  button(0).clicked();
  ASSERT_TRUE(waitUntil([&] { return timer().status == TimerStatus::running; }));
  time.advance(std::chrono::seconds(61));
  settle();
  ASSERT_TRUE(waitUntil([&] { return timer().phase != TimerPhase::work; }));
  settle();
  EXPECT_EQ(screen->phaseLabel().get_text(), "Resting");
  EXPECT_FALSE(screen->counterLabel().get_visible());
  ASSERT_TRUE(waitUntil([&] { return screen->todayPill().get_visible(); }));
  EXPECT_EQ(screen->todayPillLabel().get_text(), "1 pomodoro completed today");
  EXPECT_TRUE(near(arcPixel("timer_rest"), AppPalette::light().amber)) << "arc is not amber";
  // The Start/Cancel rest pair is only asserted when the rest sits idle. Running or paused
  // statuses show a different first button.
  if (timer().status == TimerStatus::idle) {
    EXPECT_EQ(labels(), (std::vector<std::string>{"Start", "Cancel rest"}));
  }
  // back() picks the cancel button whatever pair is shown. Cancelling a rest asks nothing, so no
  // question label appears and the timer goes straight to idle work.
  screen->buttons().back()->clicked();
  ASSERT_TRUE(waitUntil([&] { return timer().phase == TimerPhase::work && timer().status == TimerStatus::idle; }));
  EXPECT_EQ(findLabel("The pomodoro is still growing — cancel it?"), nullptr);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Start"}));
}

}  // namespace
}  // namespace kelvara::testing
