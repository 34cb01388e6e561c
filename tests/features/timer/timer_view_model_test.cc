/*
 * Checks the pure functions that turn timer state into what the timer screen shows: phase label
 * and colour name, ring progress, counter line, buttons, today pill and abandon question, in both
 * English and Chinese.
 */
#include "app/features/timer/timer_view_model.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

// One English and one Chinese instance are shared by every test in this file.
const AppLocalizationsEn kEn;
const AppLocalizationsZh kZh;

// Builds a state with the given status and times, leaving phase and all other fields at their
// defaults.
TimerState state(TimerStatus status, int64_t total, int64_t remaining) {
  TimerState s;
  s.status = status;
  s.totalSeconds = total;
  s.remainingSeconds = remaining;
  return s;
}

TEST(TimerViewModelTest, PhaseLabelsAndColours) {
  EXPECT_EQ(timerPhaseLabel(kEn, TimerPhase::work), "Growing");
  EXPECT_EQ(timerPhaseLabel(kEn, TimerPhase::rest), "Resting");
  EXPECT_EQ(timerPhaseLabel(kEn, TimerPhase::longRest), "Long break");
  EXPECT_EQ(timerPhaseLabel(kZh, TimerPhase::work), "番茄生长");
  EXPECT_EQ(timerPhaseLabel(kZh, TimerPhase::rest), "休息一下");
  EXPECT_EQ(timerPhaseLabel(kZh, TimerPhase::longRest), "长休息");
  // Colour names are plain strings. Work uses the primary colour, and both rest phases share
  // amber.
  EXPECT_STREQ(timerPhaseColorName(TimerPhase::work), "kv_primary");
  EXPECT_STREQ(timerPhaseColorName(TimerPhase::rest), "kv_amber");
  EXPECT_STREQ(timerPhaseColorName(TimerPhase::longRest), "kv_amber");
}

// Idle shows a full ring whatever the times, even with a zero total. Otherwise progress is the
// elapsed fraction: (1500 − 375) / 1500 = 0.75. A zero total gives 0.
TEST(TimerViewModelTest, RingProgress) {
  struct Case {
    TimerState state;
    double progress;
  };
  const Case cases[] = {
      {state(TimerStatus::idle, 1500, 1500), 1.0},
      {state(TimerStatus::idle, 0, 0), 1.0},
      {state(TimerStatus::running, 1500, 1500), 0.0},
      {state(TimerStatus::running, 1500, 375), 0.75},
      {state(TimerStatus::paused, 300, 150), 0.5},
      {state(TimerStatus::running, 0, 0), 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(timerRingProgress(c.state), c.progress);
}

// Only the work phase has a counter line. Running or paused shows the pomodoro in progress, one
// past the given counts (2/10 gives #3 and #11). Idle shows the counts as given (1/11 gives #1 and
// #11) and nothing at 0/0.
TEST(TimerViewModelTest, CounterLine) {
  struct Case {
    TimerPhase phase;
    TimerStatus status;
    int64_t today, total;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {TimerPhase::work, TimerStatus::idle, 0, 0, std::nullopt},
      {TimerPhase::work, TimerStatus::running, 0, 0, "#1 today · #1 in basket"},
      {TimerPhase::work, TimerStatus::running, 0, 10, "#1 today · #11 in basket"},
      {TimerPhase::work, TimerStatus::paused, 2, 10, "#3 today · #11 in basket"},
      {TimerPhase::work, TimerStatus::idle, 1, 11, "#1 today · #11 in basket"},
      {TimerPhase::rest, TimerStatus::idle, 1, 11, std::nullopt},
      {TimerPhase::longRest, TimerStatus::running, 4, 40, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timerCounterText(kEn, c.phase, c.status, c.today, c.total), c.text) << c.today << "/" << c.total;
  }
  EXPECT_EQ(timerCounterText(kZh, TimerPhase::work, TimerStatus::running, 0, 10), "今日第 1 个 · 仓库第 11 个");
}

// The first button is always the filled one. The cancel label follows the phase, and only
// cancelling work asks first.
TEST(TimerViewModelTest, ButtonsByStatusAndPhase) {
  using A = TimerAction;
  struct Case {
    TimerStatus status;
    TimerPhase phase;
    std::vector<std::pair<A, std::string>> buttons;
  };
  const std::vector<Case> cases = {
      {TimerStatus::idle, TimerPhase::work, {{A::start, "Start"}}},
      {TimerStatus::idle, TimerPhase::rest, {{A::start, "Start"}, {A::cancel, "Cancel rest"}}},
      {TimerStatus::idle, TimerPhase::longRest, {{A::start, "Start"}, {A::cancel, "Cancel rest"}}},
      {TimerStatus::running, TimerPhase::work, {{A::pause, "Pause"}, {A::cancel, "Cancel pomodoro"}}},
      {TimerStatus::running, TimerPhase::rest, {{A::pause, "Pause"}, {A::cancel, "Cancel rest"}}},
      {TimerStatus::paused, TimerPhase::work, {{A::resume, "Resume"}, {A::cancel, "Cancel pomodoro"}}},
      {TimerStatus::paused, TimerPhase::longRest, {{A::resume, "Resume"}, {A::cancel, "Cancel rest"}}},
  };
  for (const auto& c : cases) {
    const auto buttons = timerButtons(kEn, c.status, c.phase);
    ASSERT_EQ(buttons.size(), c.buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i].action, c.buttons[i].first);
      EXPECT_EQ(buttons[i].label, c.buttons[i].second);
      EXPECT_EQ(buttons[i].filled, i == 0);  // the first is filled, cancel outlined
    }
  }
  EXPECT_TRUE(cancelAsksFirst(TimerPhase::work));
  EXPECT_FALSE(cancelAsksFirst(TimerPhase::rest));
  EXPECT_FALSE(cancelAsksFirst(TimerPhase::longRest));
}

// Zero completed gives no pill. English switches to the plural from 4, while Chinese uses one
// form.
TEST(TimerViewModelTest, TodayPillAndCancelQuestion) {
  EXPECT_EQ(todayPillText(kEn, 0), std::nullopt);
  EXPECT_EQ(todayPillText(kEn, 1), "1 pomodoro completed today");
  EXPECT_EQ(todayPillText(kEn, 4), "4 pomodoros completed today");
  EXPECT_EQ(todayPillText(kZh, 4), "今日已完成 4 个番茄");
  const AbandonQuestion en = abandonQuestion(kEn);
  EXPECT_EQ(en.title, "Cancel pomodoro");
  EXPECT_EQ(en.text, "The pomodoro is still growing — cancel it?");
  EXPECT_EQ(en.keep, "Keep growing");
  EXPECT_EQ(en.cancel, "Cancel pomodoro");
  const AbandonQuestion zh = abandonQuestion(kZh);
  EXPECT_EQ(zh.title, "取消番茄");
  EXPECT_EQ(zh.keep, "继续番茄");
  EXPECT_EQ(zh.cancel, "确认取消");
}

}  // namespace
}  // namespace kelvara
