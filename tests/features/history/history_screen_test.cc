/*
 * Drives the warehouse screen mounted in the test window: each range mode's sections, the
 * custom-range grain picker and its day and year-month dialogs, the chart's scroll hint, the
 * sign-in pills, demo mode, mode-tab layout at the window width, and screenshots in English and
 * Chinese. Each test seeds rows through the repositories when it needs data, then calls open() or
 * builds the screen itself, and polls with waitUntil until the state and the widget tree agree
 * before asserting. Tests that reopen the screen must unmount it before resetting the pointer, as
 * the destructor does.
 */
#include <gtest/gtest.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>

#include <gtkmm/spinner.h>

#include <memory>
#include <string>

#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/task_repository.h"
#include "app/features/history/core/history_state.h"
#include "app/features/history/history_screen.h"
#include "app/features/history/screen/chart_block.h"
#include "app/features/history/screen/range_pickers.h"
#include "app/features/history/screen/warehouse_body.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// The warehouse tab in the real window over a seeded temporary database. The clock stands at
// Friday 2025-03-14 10:00.
class HistoryScreenTest : public ScreenTest {
 protected:
  // Unmounting first takes the screen out of the window before the unique_ptr destroys it.
  ~HistoryScreenTest() override {
    unmount();
    screen.reset();
  }

  // Two tomatoes and a todo today, one tomato on Wednesday, one in February, one in 2010.
  void seed() {
    const std::string first = completedWorkAt(localInstant(2025, 3, 14, 8));
    completedWorkAt(localInstant(2025, 3, 14, 9));
    completedWorkAt(localInstant(2025, 3, 12, 9));
    completedWorkAt(localInstant(2025, 2, 20, 9));
    completedWorkAt(localInstant(2010, 5, 1, 9));
    const TaskRow todo = await(tasks().create("#work Write report"));
    const Instant now = time.now();
    time.setNow(localInstant(2025, 3, 14, 9, 30));
    await(tasks().complete(todo.id));
    time.setNow(now);
    await(sessions().attribute(first, std::nullopt, todo.id));
    settle();
  }

  // Builds and mounts in one step; the first test builds and mounts separately to inspect the tree
  // in between.
  void open(bool demo = false) {
    screen = std::make_unique<HistoryScreen>(context(), demo);
    mount(*screen);
  }
  // Both conditions are needed: the state can stop loading before the screen has swapped the
  // progress widget for the body.
  bool loaded() { return !screen->state().loading() && findByName("warehouse-progress") == nullptr; }
  void waitLoaded() { ASSERT_TRUE(waitUntil([&] { return loaded(); })); }
  void chooseMode(RangeMode mode) {
    click(screen->modeTab(mode));
    ASSERT_TRUE(waitUntil([&] { return screen->state().mode() == mode; }));
    // Custom mode starts no load, so waiting for one there would only time out.
    if (mode != RangeMode::custom) waitLoaded();
    pump();
  }
  template <typename Card>
  Card* card(const std::string& name) {
    Card* found = nullptr;
    // The card must also be mapped, not just present, before the test drives it; if the wait runs
    // out, whatever was last found, possibly null or unmapped, is returned.
    waitUntil([&] { return (found = find<Card>(name)) != nullptr && found->get_mapped(); });
    return found;
  }
  std::shared_ptr<const AppLocalizations> en = appStringsFor("en");
  std::unique_ptr<HistoryScreen> screen;
};

TEST_F(HistoryScreenTest, EachModeShowsItsTotalsLabelsAndSections) {
  seed();
  // Built but not yet mounted, so the tree still holds only the first frame.
  screen = std::make_unique<HistoryScreen>(context());
  // The first frame is the progress indicator.
  EXPECT_EQ(collect(*screen, [](Gtk::Widget& w) { return w.get_name() == "warehouse-progress"; }).size(), 1u);
  mount(*screen);
  waitLoaded();
  EXPECT_EQ(screen->state().mode(), RangeMode::day);
  auto* summary = find<Gtk::Label>("warehouse-today-summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->get_text(), en->todayHarvestSummary(2, 1));
  // The clock stands on a Friday, so the day header reads that weekday.
  EXPECT_NE(findLabel("Today  Fri"), nullptr);
  EXPECT_NE(find<Gtk::Widget>("warehouse-chart-block"), nullptr);
  EXPECT_NE(find<Gtk::Widget>("warehouse-tag-chart"), nullptr);
  EXPECT_NE(findButton(en->viewDetailedRecords()), nullptr);
  EXPECT_NE(findLabel("#work Write report"), nullptr) << "the todo's rank tile";

  chooseMode(RangeMode::week);
  EXPECT_NE(find<Gtk::Widget>("warehouse-chart-block"), nullptr);
  // The today header belongs to the day mode only.
  EXPECT_EQ(find<Gtk::Widget>("warehouse-today-header"), nullptr);
  EXPECT_NE(findButton(en->viewDetailedRecords()), nullptr);

  chooseMode(RangeMode::all);
  auto* totals = find<Gtk::Widget>("warehouse-totals");
  ASSERT_NE(totals, nullptr);
  EXPECT_FALSE(collect(*totals, [](Gtk::Widget& w) {
                 auto* l = dynamic_cast<Gtk::Label*>(&w);
                 // All time counts every seeded tomato, the 2010 one included: 5.
                 return l && l->get_text() == "5";
               }).empty());
  EXPECT_NE(findLabel(en->allTimeTotalPomodoros()), nullptr);
  EXPECT_NE(findLabel(en->tagDonutTitle()), nullptr);
  // All time has totals and the tag donut but no bucket chart and no detailed-records button.
  EXPECT_EQ(find<Gtk::Widget>("warehouse-chart-block"), nullptr);
  EXPECT_EQ(findButton(en->viewDetailedRecords()), nullptr);

  // Custom shows the grain picker at once, without a load.
  click(screen->modeTab(RangeMode::custom));
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::Widget>("warehouse-grain-picker") != nullptr; }));
  EXPECT_FALSE(screen->state().loading());
  // Entering custom keeps the all-time rows from the previous load instead of clearing them.
  EXPECT_EQ(screen->state().rows().workSessions.size(), 5u) << "the all-time rows stay";
  EXPECT_FALSE(screen->rangeBar().get_visible());
}

TEST_F(HistoryScreenTest, ADayAndAMonthRangePickedInTheDialogsLoadAndShowInTheRangeBar) {
  seed();
  open();
  waitLoaded();
  chooseMode(RangeMode::custom);

  click(*find<Gtk::Button>("grain-day"));
  auto* days = card<DayRangePickerCard>("day-range-picker");
  ASSERT_NE(days, nullptr);
  // Preselected: the week up to today.
  EXPECT_EQ(days->start(), localDateOf(localInstant(2025, 3, 7)));
  EXPECT_EQ(days->end(), localDateOf(localInstant(2025, 3, 14)));
  // Days after today and before 2000 cannot be picked: the start stays.
  days->selectStart(localDateOf(localInstant(2025, 3, 20)));
  EXPECT_EQ(days->start(), localDateOf(localInstant(2025, 3, 7))) << "after today";
  days->selectStart(localDateOf(localInstant(1999, 12, 31)));
  EXPECT_EQ(days->start(), localDateOf(localInstant(2025, 3, 7))) << "before 2000";
  EXPECT_TRUE(days->confirmButton().get_sensitive());
  days->selectStart(localDateOf(localInstant(2025, 3, 13)));
  days->selectEnd(localDateOf(localInstant(2025, 3, 12)));
  // A start after the end disables confirm.
  EXPECT_FALSE(days->confirmButton().get_sensitive()) << "reversed";
  days->selectStart(localDateOf(localInstant(2025, 3, 10)));
  days->selectEnd(localDateOf(localInstant(2025, 3, 14)));
  ASSERT_TRUE(days->confirmButton().get_sensitive());
  click(days->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return screen->rangeBar().get_visible() && loaded(); }));
  ASSERT_TRUE(screen->state().customRange().has_value());
  EXPECT_EQ(screen->state().customRange()->grain, CustomGrain::day);
  EXPECT_EQ(screen->rangeText().get_text(), screen->state().periodDisplayLabel(*en));
  // Monday 10th to Friday 14th is five day buckets, holding Wednesday's tomato and today's two.
  EXPECT_EQ(screen->state().buckets().size(), 5u);
  EXPECT_EQ(screen->state().rows().workSessions.size(), 3u) << "Wednesday's and today's";

  // Pick clears the range: the grain picker returns, the rows stay.
  click(screen->rangePickButton());
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::Widget>("warehouse-grain-picker") != nullptr; }));
  EXPECT_FALSE(screen->rangeBar().get_visible());
  EXPECT_EQ(screen->state().rows().workSessions.size(), 3u);

  click(*find<Gtk::Button>("grain-month"));
  auto* months = card<YearMonthRangePickerCard>("year-month-range-picker");
  ASSERT_NE(months, nullptr);
  EXPECT_NE(findLabel("Pick start & end month"), nullptr);
  // Years run from 2000 to the clock's year.
  EXPECT_EQ(months->offeredYears().front(), 2000);
  EXPECT_EQ(months->offeredYears().back(), 2025);
  // The current year offers months up to this one; moving a later month there clamps it.
  months->chooseFromYear(2024);
  // In 2024 all twelve months are offered.
  months->chooseFromMonth(11);
  EXPECT_EQ(months->offeredMonths(true).size(), 12u);
  months->chooseFromYear(2025);
  // Moving the from year to 2025 cuts the offer at March, so the chosen November clamps to 3 both
  // on screen and in the rules.
  EXPECT_EQ(months->offeredMonths(true).back(), 3);
  EXPECT_EQ(months->shownMonth(true), 3);
  EXPECT_EQ(months->rules().fromMonth(), 3);
  months->chooseToMonth(1);
  // From March 2025 to January reverses the range, so confirm is disabled.
  EXPECT_FALSE(months->confirmButton().get_sensitive()) << "reversed";
  months->chooseFromYear(2024);
  // Going back to 2024 does not restore November; March stays because 2024 offers it.
  EXPECT_EQ(months->shownMonth(true), 3) << "kept: 2024 offers March";
  months->chooseFromMonth(12);
  months->chooseToMonth(2);
  ASSERT_TRUE(months->confirmButton().get_sensitive());
  click(months->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return screen->rangeBar().get_visible() && loaded(); }));
  EXPECT_EQ(screen->state().customRange()->grain, CustomGrain::month);
  EXPECT_EQ(screen->rangeText().get_text(), "2024/12 → 2025/2");
  // December 2024 to February 2025 covers only the February 20 tomato.
  EXPECT_EQ(screen->state().rows().workSessions.size(), 1u) << "February's";
}

TEST_F(HistoryScreenTest, CancellingAPickerKeepsTheGrainPicker) {
  open();
  waitLoaded();
  chooseMode(RangeMode::custom);
  // The year dialog is closed by its cancel button, the day dialog by Escape; both must leave no
  // custom range behind.
  for (const char* grain : {"grain-year", "grain-day"}) {
    SCOPED_TRACE(grain);
    click(*find<Gtk::Button>(grain));
    // An open dialog shows as one layer; zero layers means it has closed.
    ASSERT_TRUE(waitUntil([&] { return layers().size() == 1; }));
    if (std::string(grain) == "grain-year") {
      auto* years = card<YearMonthRangePickerCard>("year-month-range-picker");
      ASSERT_NE(years, nullptr);
      EXPECT_NE(findLabel("Pick start & end year"), nullptr);
      click(years->cancelButton());
    } else {
      pressKey(GDK_KEY_Escape);
    }
    ASSERT_TRUE(waitUntil([&] { return layers().size() == 0; }));
    pump();
    EXPECT_FALSE(screen->state().customRange().has_value());
    EXPECT_NE(find<Gtk::Widget>("warehouse-grain-picker"), nullptr);
  }
}

TEST_F(HistoryScreenTest, TheScrollHintShowsAtTheStartAndGoesWithinFourPixelsOfTheEnd) {
  seed();
  open();
  waitLoaded();
  chooseMode(RangeMode::year);
  ChartBlock* block = screen->body().chartBlock();
  ASSERT_NE(block, nullptr);
  // Waits until the year chart can scroll more than 20 pixels, so the 5- and 3-pixel offsets below
  // stay within the range.
  ASSERT_TRUE(waitUntil([&] {
    auto adj = block->scrollAdjustment();
    return adj && adj->get_upper() - adj->get_page_size() > 20;
  }));
  auto adjustment = block->scrollAdjustment();
  EXPECT_TRUE(block->hintShown());
  const double end = adjustment->get_upper() - adjustment->get_page_size();
  // Five pixels short of the end keeps the hint; three pixels short hides it, placing the cut at
  // four.
  adjustment->set_value(end - 5);
  EXPECT_TRUE(block->hintShown());
  adjustment->set_value(end - 3);
  EXPECT_FALSE(block->hintShown());
  // Not scrollable any more: the adjustment is dropped.
  chooseMode(RangeMode::week);
  // The week chart fits, so no adjustment is kept and no hint is shown.
  EXPECT_FALSE(screen->body().chartBlock()->scrollAdjustment());
  EXPECT_FALSE(screen->body().chartBlock()->hintShown());
}

TEST_F(HistoryScreenTest, PillsOnlyWhileSignedInAndSigningOutLeavesTheLeaderboard) {
  open();
  waitLoaded();
  EXPECT_FALSE(screen->signedIn());
  // Signed out, the pill row is hidden.
  EXPECT_FALSE(find<Gtk::Widget>("warehouse-top-tabs")->get_visible());
  auth->signIn("user-1");
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::Widget>("warehouse-top-tabs")->get_visible(); }));
  EXPECT_TRUE(screen->warehousePill().get_active());
  EXPECT_EQ(screen->leaderboardPill().get_label(), en->leaderboardTabTitle());
  click(screen->leaderboardPill());
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::Widget>("leaderboard-page")->get_visible(); }));
  EXPECT_EQ(screen->state().topTab(), TopTab::leaderboard);
  EXPECT_FALSE(screen->warehousePill().get_active());
  // Signing out while on the leaderboard hides the pills and returns to the warehouse body.
  auth->signOut();
  ASSERT_TRUE(waitUntil([&] { return !find<Gtk::Widget>("warehouse-top-tabs")->get_visible(); }));
  EXPECT_EQ(screen->state().topTab(), TopTab::warehouse);
  EXPECT_FALSE(find<Gtk::Widget>("leaderboard-page")->get_visible());
  EXPECT_TRUE(find<Gtk::Widget>("warehouse-body")->get_visible());
}

TEST_F(HistoryScreenTest, DemoModeStartsInTheWeek) {
  open(true);
  // Demo mode is in the week before any load finishes; with no seeded rows it shows the no-records
  // text.
  EXPECT_EQ(screen->state().mode(), RangeMode::week);
  waitLoaded();
  EXPECT_TRUE(screen->modeTab(RangeMode::week).get_active());
  EXPECT_NE(findLabel(en->noRecords()), nullptr);
}

// At the window's 360 pixels every mode tab is whole inside the visible part of its row, in both
// languages; a row that cannot show them all shows its scroll bar.
TEST_F(HistoryScreenTest, EveryModeTabIsVisibleAtThreeHundredSixtyPixels) {
  for (const char* language : {"en", "zh"}) {
    SCOPED_TRACE(language);
    // The locale is changed before each open so the screen is built with that language's strings.
    changeSettings([&](AppSettings s) {
      s.locale = language;
      return s;
    });
    open();
    waitLoaded();
    auto* tabs = find<Gtk::ScrolledWindow>("warehouse-mode-tabs");
    ASSERT_NE(tabs, nullptr);
    pump();
    EXPECT_EQ(window().get_allocated_width(), kWidth);
    // The half-pixel margin keeps rounding in the adjustment from counting as scrollable.
    const bool scrolls = tabs->get_hadjustment()->get_upper() > tabs->get_hadjustment()->get_page_size() + 0.5;
    if (scrolls) {
      EXPECT_FALSE(tabs->get_overlay_scrolling()) << "a row that scrolls shows its bar";
      EXPECT_TRUE(tabs->get_hscrollbar()->get_mapped());
    } else {
      for (RangeMode mode : {RangeMode::day, RangeMode::week, RangeMode::month, RangeMode::year, RangeMode::all,
                             RangeMode::custom}) {
        Gtk::Widget& tab = screen->modeTab(mode);
        int x = 0, y = 0;
        // Each tab's left and right edges must lie within the scrolled row's allocated width.
        ASSERT_TRUE(tab.translate_coordinates(*tabs, 0, 0, x, y));
        EXPECT_GE(x, 0);
        EXPECT_LE(x + tab.get_allocated_width(), tabs->get_allocated_width()) << "a tab cut at the edge";
      }
    }
    screenshot(std::string("warehouse_mode_tabs_") + language);
    // Torn down each round so the next language builds a fresh screen.
    unmount();
    screen.reset();
  }
}

TEST_F(HistoryScreenTest, ScreenshotsOfTheViewsInBothLanguages) {
  seed();
  for (const char* language : {"en", "zh"}) {
    SCOPED_TRACE(language);
    changeSettings([&](AppSettings s) {
      s.locale = language;
      return s;
    });
    open();
    waitLoaded();
    const std::string tag = std::string("warehouse_") + language + "_";
    const auto strings = appStringsFor(language);
    {
      ASSERT_TRUE(waitUntil([&] { return findLabel(strings->viewDetailedRecords()) != nullptr; }));
      auto image = screenshot(tag + "day");
      // The chosen tab and the chart line are both drawn in the primary colour.
      EXPECT_TRUE(areaHasColor(image, screen->modeTab(RangeMode::day), primaryColor())) << "the chosen tab";
      EXPECT_TRUE(areaHasColor(image, *screen->body().chartBlock(), primaryColor())) << "the line";
    }
    chooseMode(RangeMode::week);
    {
      auto image = screenshot(tag + "week");
      EXPECT_TRUE(areaHasColor(image, screen->modeTab(RangeMode::week), primaryColor()));
      // Once week is chosen, the day tab no longer carries the primary colour.
      EXPECT_FALSE(areaHasColor(image, screen->modeTab(RangeMode::day), primaryColor()));
      EXPECT_TRUE(areaHasColor(image, *screen->body().chartBlock(), primaryColor()));
    }
    chooseMode(RangeMode::all);
    {
      auto image = screenshot(tag + "all_time");
      auto* totals = find<Gtk::Widget>("warehouse-totals");
      ASSERT_NE(totals, nullptr);
      // The last argument is the colour tolerance the totals must match within.
      EXPECT_TRUE(areaHasColor(image, *totals, Color(0xFF000000), 120)) << "the dark count";
    }
    chooseMode(RangeMode::custom);
    ASSERT_TRUE(waitUntil([&] { return find<Gtk::Widget>("warehouse-grain-picker") != nullptr; }));
    pump();
    {
      auto image = screenshot(tag + "custom");
      // The grain picker's day button draws its icon in the primary colour.
      EXPECT_TRUE(areaHasColor(image, *find<Gtk::Widget>("grain-day"), primaryColor())) << "the icon";
    }
    unmount();
    screen.reset();
  }
}

}  // namespace
}  // namespace kelvara::testing
