/*
 * Tests periodEndAlert, which takes the settings, whether the ended period was work and one
 * language's strings, and returns the title and body to post, or nothing. The built-in texts
 * depend on the language. A stored own text replaces the built-in one exactly as stored, unless it
 * is empty. An alert is returned only when the ended period's notify mode is "system".
 */
#include "app/features/timer/period_end_alert.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

// Looks up the named language's strings and passes them by reference; these tests use only "en"
// and "zh".
std::optional<PeriodEndAlert> alertFor(const AppSettings& settings, bool wasWork, const char* language) {
  return periodEndAlert(settings, wasWork, *appStringsFor(language));
}

// With the "system" mode, both work and break endings return an alert, so the text tests always
// have one to compare.
AppSettings systemMode() {
  AppSettings s;
  s.pomodoroNotifyMode = "system";
  return s;
}

TEST(PeriodEndAlert, BuiltInTextsInBothLanguages) {
  EXPECT_EQ(alertFor(systemMode(), true, "en"), (PeriodEndAlert{"Tomato's ripe! 🍅", "Time for a break"}));
  EXPECT_EQ(alertFor(systemMode(), false, "en"), (PeriodEndAlert{"Break's over", "Start your next pomodoro!"}));
  EXPECT_EQ(alertFor(systemMode(), true, "zh"), (PeriodEndAlert{"番茄成熟了 🍅", "休息一下吧"}));
  EXPECT_EQ(alertFor(systemMode(), false, "zh"), (PeriodEndAlert{"休息结束", "开始下一个番茄吧！"}));
}

TEST(PeriodEndAlert, OwnTextsAreUsedAsStoredUnlessEmpty) {
  AppSettings s = systemMode();
  s.workCompleteTitle = "";
  s.workCompleteBody = "  stretch  ";
  s.breakCompleteTitle = "Back to it";
  EXPECT_EQ(alertFor(s, true, "en"), (PeriodEndAlert{"Tomato's ripe! 🍅", "  stretch  "}));
  // Only the break title is replaced, so the break body stays the built-in "zh" text.
  EXPECT_EQ(alertFor(s, false, "zh"), (PeriodEndAlert{"Back to it", "开始下一个番茄吧！"}));
}

TEST(PeriodEndAlert, NotifyModeOfEachKindOfPeriod) {
  // Each row gives the work mode, the split flag and the break mode, and says whether a work
  // ending and a break ending should post.
  const struct {
    const char* pomodoroMode;
    bool split;
    std::optional<std::string> breakMode;
    bool postsAfterWork;
    bool postsAfterBreak;
  } cases[] = {
      {"system", false, std::nullopt, true, true},
      {"foreground", false, std::nullopt, false, false},
      {"foreground", true, "system", false, true},
      {"foreground", false, "system", false, false},  // not split: the break follows work's mode
      {"system", true, "foreground", true, false},
      {"system", true, std::nullopt, true, true},     // split without a break mode
  };
  for (const auto& c : cases) {
    AppSettings s;
    s.pomodoroNotifyMode = c.pomodoroMode;
    s.splitNotifyMode = c.split;
    s.breakNotifyMode = c.breakMode;
    // The mode and the split flag are printed so that a failure points to its row.
    EXPECT_EQ(alertFor(s, true, "en").has_value(), c.postsAfterWork) << c.pomodoroMode << c.split;
    EXPECT_EQ(alertFor(s, false, "en").has_value(), c.postsAfterBreak) << c.pomodoroMode << c.split;
  }
  // The defaults (settings not loaded yet) post nothing: the mode is "foreground".
  EXPECT_EQ(alertFor(AppSettings{}, true, "zh"), std::nullopt);
}

}  // namespace
}  // namespace kelvara
