/*
 * Drives the quick-add card through the screen fixture: each test builds a QuickAddScreen with a
 * widget feed, puts text in its entry, presses Plant, Cancel or the backdrop, then checks how
 * often the card asked to close and which active tasks were stored. stored() settles pending work
 * before it reads the repository, so its rows include every write the card has started. While a
 * plant is saving, the card's buttons are insensitive; a failed plant clears saving, keeps the
 * text and shows the message bar instead of closing.
 */
#include "app/features/tasks/quick_add_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/data/repositories/task_list_providers.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

class QuickAddScreenTest : public ScreenTest {
 protected:
  void SetUp() override { useLanguage("en"); }

  // Replaces any earlier screen and mounts the new one; without an argument the feed is the one
  // from homeWidgetUnavailable(), so the plant path runs with no widget to push to.
  QuickAddScreen& show(HomeWidgetPush push = homeWidgetUnavailable()) {
    screen = std::make_unique<QuickAddScreen>(context(), std::move(push));
    mount(*screen);
    return *screen;
  }
  std::vector<TaskRow> stored() {
    settle();
    return await(tasks().getAllActive());
  }

  std::unique_ptr<QuickAddScreen> screen;
};

// Whitespace counts as empty: the card asks to close once and plants nothing.
TEST_F(QuickAddScreenTest, EmptyLineClosesWithoutPlanting) {
  auto& s = show();
  EXPECT_EQ(s.entry().get_placeholder_text(), "Plant a new todo…");
  s.entry().set_text("   ");
  findButton("Plant")->clicked();
  EXPECT_EQ(closeRequests(), 1);
  EXPECT_TRUE(stored().empty());
}

// Two clicks and an activate arrive while the first write is still running; saving() is already
// true after the first click, so only one row is stored and only one close is requested, even
// after the write returns.
TEST_F(QuickAddScreenTest, RepeatedPlantsWhileSavingPlantOneAndCloseWithoutAWidget) {
  auto& s = show();
  s.entry().set_text("#work Call mum");
  auto* plant = findButton("Plant");
  plant->clicked();
  plant->clicked();
  s.entry().activate();
  EXPECT_TRUE(s.saving());
  EXPECT_FALSE(plant->get_sensitive());
  EXPECT_FALSE(findButton("Cancel")->get_sensitive());
  ASSERT_TRUE(waitUntil([&] { return closeRequests() == 1; }));
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Call mum");
  EXPECT_EQ(rows[0].tags, std::optional<std::string>("work"));
  EXPECT_EQ(closeRequests(), 1);
}

TEST_F(QuickAddScreenTest, TheWidgetFeedGetsTheTodosAndTheTimer) {
  // The feed gets the lists as they are when the plant returns.
  await(tasks().create("Old one"));
  ASSERT_TRUE(waitUntil([&] { return container().read(activeTasksProvider).size() == 1; }));
  std::vector<std::string> activeTitles;
  bool pushed = false;
  // The feed lambda records the active titles it is handed; finding the older task in them shows
  // that it gets the whole active list, not only the new line.
  auto& s = show([&](std::vector<TaskRow> active, std::vector<TaskRow>, TimerState) -> Task<void> {
    for (const auto& row : active) activeTitles.push_back(row.title);
    pushed = true;
    co_return;
  });
  s.entry().set_text("Water the plants");
  s.entry().activate();
  ASSERT_TRUE(waitUntil([&] { return closeRequests() == 1; }));
  EXPECT_TRUE(pushed);
  EXPECT_NE(std::find(activeTitles.begin(), activeTitles.end(), "Old one"), activeTitles.end());
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(QuickAddScreenTest, AFailedPlantKeepsTheCardUsable) {
  failTaskInserts();
  auto& s = show();
  s.entry().set_text("Buy milk");
  findButton("Plant")->clicked();
  ASSERT_TRUE(waitUntil([&] { return !s.saving(); }));
  EXPECT_TRUE(findButton("Plant")->get_sensitive());
  EXPECT_TRUE(findButton("Cancel")->get_sensitive());
  EXPECT_EQ(s.entry().get_text(), "Buy milk");
  EXPECT_TRUE(messageBar().showing());
  EXPECT_EQ(closeRequests(), 0);
}

// A click on the card must raise no close; only the backdrop and Cancel do, one close each.
TEST_F(QuickAddScreenTest, BackdropAndCancelCloseTheCardDoesNot) {
  show();
  click(*findByName("quick-add-card"));
  EXPECT_EQ(closeRequests(), 0);
  click(*findByName("quick-add-backdrop"));
  EXPECT_EQ(closeRequests(), 1);
  findButton("Cancel")->clicked();
  EXPECT_EQ(closeRequests(), 2);
  auto image = screenshot("quick_add");
  EXPECT_LT(pixel(image, 5, 5).red(), 200);  // dimmed around the card
  EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace kelvara::testing
