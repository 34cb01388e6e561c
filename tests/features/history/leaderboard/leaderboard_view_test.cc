/*
 * Exercises the leaderboard screen against a backend whose four procedure calls stay pending until
 * the test releases them, so the spinner, content, empty and error states can each be checked. The
 * fixture builds its own provider container around a shared store, a fake clock and English
 * strings, and `show()` mounts the view on a context made from that container. `answer()` waits
 * for the four calls, releases them and waits for the refresh button to become sensitive again,
 * which marks the end of a load. Each test then reads the per-window pages, the tabs and the
 * subtitle to check what the view drew.
 */
#include <gtest/gtest.h>

#include <gtkmm/image.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/completion.h"
#include "app/base/time_providers.h"
#include "app/features/history/leaderboard/leaderboard_providers.h"
#include "app/features/history/leaderboard/leaderboard_store.h"
#include "app/features/history/leaderboard/leaderboard_view.h"
#include "app/features/history/leaderboard/leaderboard_view_parts.h"
#include "app/features/history/leaderboard/leaderboard_widgets.h"
#include "app/base/providers/provider_container.h"
#include "app/l10n/app_localizations.h"
#include "app/data/repositories/locale_providers.h"
#include "tests/support/screen_fixture.h"

namespace kelvara {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A backend whose replies wait until the test releases them, so loading states can be seen.
class GatedBackend final : public LeaderboardBackend {
 public:
  // The view's own-row marking compares rows against this id, which is why the row with user_id
  // "me" is expected to read "Anonymous (you)".
  std::optional<std::string> currentUserId() const override { return std::string("me"); }
  Subscription watchUser(std::function<void()>) override { return {}; }
  // Counts the call and parks a fresh gate under the procedure name; the returned task finishes
  // only once `releaseAll` settles that gate.
  Task<json> callProcedure(std::string name, std::string) override {
    ++calls;
    Completion<json> gate;
    pending.push_back({name, gate});
    return wait(gate);
  }

  // Settles every parked gate: the procedure named in `failing` gets an error, every other one
  // gets its canned reply.
  void releaseAll() {
    // Moving the list out before walking it means any call made while the gates are being settled
    // lands in a new, empty `pending` list instead of the one being iterated; `clear` puts the
    // moved-from vector back into a known empty state.
    auto now = std::move(pending);
    pending.clear();
    for (auto& [name, gate] : now) {
      if (name == failing) {
        gate.setError(std::make_exception_ptr(std::runtime_error("the board is closed")));
      } else {
        // A procedure with no canned reply answers with an empty array rather than failing.
        gate.setValue(replies.value(name, json::array()));
      }
    }
  }

  int calls = 0;
  std::string failing;
  json replies = json::object();
  std::vector<std::pair<std::string, Completion<json>>> pending;

 private:
  // Turns a gate into a `Task` so callers get the same awaitable type a real backend would return.
  static Task<json> wait(Completion<json> gate) { co_return co_await gate; }
};

class LeaderboardViewTest : public testing::ScreenTest {
 protected:
  LeaderboardViewTest() {
    // Day has three top rows, week has meta and two bins, and month has a country row but no top
    // rows, so each window shows a different set of parts.
    backend->replies = json::parse(R"({
      "leaderboard_top": [
        {"window_kind":"day","rank":1,"user_id":"u1","nickname":"Ann","country":"DE","pomodoros":9},
        {"window_kind":"day","rank":2,"user_id":"me","nickname":"\u2063anon","country":null,"pomodoros":4},
        {"window_kind":"day","rank":4,"user_id":"u4","nickname":"\u2063anon","country":"xx1","pomodoros":1}],
      "leaderboard_meta": [{"window_kind":"week","total_users":30,"my_rank":3,"my_pomodoros":5}],
      "pomodoro_distribution": [{"window_kind":"week","pomodoros":5,"user_count":2},
                                {"window_kind":"week","pomodoros":1,"user_count":7}],
      "top_countries": [{"window_kind":"month","country":"DE","user_count":1,"total_pomodoros":9,"avg_pomodoros":9},
                        {"window_kind":"week","country":"DE","user_count":2,"total_pomodoros":12,"avg_pomodoros":6}]
    })");
  }
  // Tears down in reverse order of construction: widgets first, then the context that refers to
  // the container, and only then the container and the base fixture.
  void TearDown() override {
    unmount();
    view.reset();
    boardContext.reset();
    board.dispose();
    ScreenTest::TearDown();
  }

  LeaderboardView& show() {
    // The board's own container: the fixture's is made before a test can override it.
    boardContext = std::make_unique<ScreenContext>(board, ScreenTest::view(), navigator(), messageBar());
    view = std::make_unique<LeaderboardView>(*boardContext);
    mount(*view);
    return *view;
  }
  // Pages are indexed by tab: 0 is day, 1 week and 2 month in these tests, and five pages exist in
  // all.
  LeaderboardPage& page(size_t i) { return *view->parts().pages[i]; }
  std::string visible(size_t i) { return page(i).stack.get_visible_child_name(); }
  void answer() {
    // Four pending calls means every procedure of one load has been issued, so releasing now
    // answers the whole load at once.
    ASSERT_TRUE(waitUntil([&] { return backend->pending.size() == 4; }));
    backend->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->parts().refresh.get_sensitive(); }));
  }

  std::shared_ptr<GatedBackend> backend = std::make_shared<GatedBackend>();
  // The fixture's fake clock, not owned.
  std::shared_ptr<Clock> clock{std::shared_ptr<void>(), &time};
  std::shared_ptr<LeaderboardStore> store = LeaderboardStore::create(
      [b = backend] { return std::static_pointer_cast<LeaderboardBackend>(b); }, clock);
  ProviderContainer board{{leaderboardStoreProvider.overrideWithValue(store),
                           stringsProvider.overrideWithValue(appStringsFor("en")),
                           clockProvider.overrideWithValue(clock)}};
  std::unique_ptr<ScreenContext> boardContext;
  std::unique_ptr<LeaderboardView> view;
};

TEST_F(LeaderboardViewTest, RowsChartAndEmptyBoardFollowEachWindow) {
  show();
  // Before any reply, the first page shows the spinner and refresh is disabled.
  EXPECT_EQ(visible(0), "spinner");
  EXPECT_FALSE(view->parts().refresh.get_sensitive());
  answer();
  EXPECT_EQ(view->parts().tabs.get_current_page(), 0);
  // Right after the load the age reads "Just now" because the fake clock has not moved.
  EXPECT_EQ(view->parts().subtitle.get_text(), "Counted as 25-min standard pomodoros · Just now");

  // Day: three tiles, the own anonymous row marked, no averages, no chart.
  EXPECT_EQ(visible(0), "content");
  // Collects the text of every label under a page's content box, for membership checks that do not
  // depend on layout order.
  auto labels = [&](size_t i) {
    std::vector<std::string> texts;
    for (auto* w : collect(*page(i).content, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Label*>(&w); })) {
      texts.push_back(static_cast<Gtk::Label*>(w)->get_text());
    }
    return texts;
  };
  auto day = labels(0);
  EXPECT_NE(std::find(day.begin(), day.end(), "Ann"), day.end());
  EXPECT_NE(std::find(day.begin(), day.end(), "Anonymous (you)"), day.end());
  EXPECT_NE(std::find(day.begin(), day.end(), "Anonymous"), day.end());
  EXPECT_NE(std::find(day.begin(), day.end(), "🇩🇪"), day.end());
  // No label on the day page carries a per-day average suffix.
  EXPECT_EQ(std::count_if(day.begin(), day.end(), [](auto& t) { return t.find("/day)") != std::string::npos; }), 0);
  EXPECT_TRUE(collect(*page(0).content, [](Gtk::Widget& w) {
                return dynamic_cast<LeaderboardDistributionArea*>(&w) != nullptr;
              }).empty());

  // Week: bins and countries but no rows; the chart is sorted and the rank line shown.
  EXPECT_EQ(visible(1), "content");
  auto charts = collect(*page(1).content, [](Gtk::Widget& w) {
    return dynamic_cast<LeaderboardDistributionArea*>(&w) != nullptr;
  });
  ASSERT_EQ(charts.size(), 1u);
  const auto& model = static_cast<LeaderboardDistributionArea*>(charts[0])->model();
  // The bins arrive as 5 then 1 but the chart starts at 1, so the model sorts the points.
  EXPECT_EQ(model.points.front().pomodoros, 1);
  // The own bin comes from `my_pomodoros` in the week meta row.
  EXPECT_EQ(model.ownPomodoros, 5);
  EXPECT_EQ(model.axisTop, 10);
  auto week = labels(1);
  EXPECT_NE(std::find(week.begin(), week.end(), "Week pomodoro distribution"), week.end());
  // With `total_users` 30 and `my_rank` 3, the expected 90% matches the 27 users below rank 3 out
  // of 30.
  EXPECT_NE(std::find(week.begin(), week.end(), "Rank 3 · ahead of 90% of users"), week.end());
  EXPECT_NE(std::find(week.begin(), week.end(), "Germany"), week.end());

  // Month: countries only is still an empty board.
  EXPECT_EQ(visible(2), "empty");
  // The month has a country row but no top rows, and that still counts as empty.
  EXPECT_EQ(page(2).emptyText.get_text(), "No one on the board yet — go grow the first tomato");

  screenshot("leaderboard_day");
  // Switching tabs never fetches.
  view->parts().tabs.set_current_page(1);
  // Waits until the chart is mapped and has a real width, so the screenshot captures the chart as
  // drawn.
  ASSERT_TRUE(waitUntil([&] { return charts[0]->get_mapped() && charts[0]->get_allocated_width() > 100; }));
  auto image = screenshot("leaderboard_week");
  // The own bin is drawn in the scheme's tertiary colour, the others in the primary.
  EXPECT_TRUE(areaHasColor(image, *charts[0], leaderboardColor(*charts[0], "kv_tertiary", Color(0xFF000000))));
  view->parts().tabs.set_current_page(4);
  pump();
  // Four calls means only the initial load happened, despite two tab switches and the screenshots.
  EXPECT_EQ(backend->calls, 4);
}

// The age is counted from the program's clock when the board is drawn and again each time it
// comes back on screen; no timer moves it meanwhile. The chosen window is forgotten when the
// board leaves the screen.
TEST_F(LeaderboardViewTest, ComingBackOnScreenCountsTheAgeAgainAndStartsOnTheFirstWindow) {
  // The fake clock moves 12m59s and later 2h more; the expected ages show whole minutes truncated
  // (12m59s reads "12m ago") and, past an hour, whole hours (2h12m59s reads "2h ago").
  show();
  answer();
  const std::string counted = "Counted as 25-min standard pomodoros";
  EXPECT_EQ(view->parts().subtitle.get_text(), counted + " · Just now");
  view->parts().tabs.set_current_page(3);

  time.jump(12min + 59s);
  pump();
  EXPECT_EQ(view->parts().subtitle.get_text(), counted + " · Just now") << "not advanced while shown";

  view->hide();
  pump();
  // Hiding the view already resets the tabs to the first window, before it is shown again.
  EXPECT_EQ(view->parts().tabs.get_current_page(), 0);
  view->show();
  ASSERT_TRUE(waitUntil([&] { return view->get_mapped(); }));
  EXPECT_EQ(view->parts().subtitle.get_text(), counted + " · 12m ago");
  EXPECT_EQ(view->parts().tabs.get_current_page(), 0);

  view->hide();
  time.jump(2h);
  view->show();
  ASSERT_TRUE(waitUntil([&] { return view->get_mapped(); }));
  EXPECT_EQ(view->parts().subtitle.get_text(), counted + " · 2h ago");
  EXPECT_EQ(backend->calls, 4) << "showing the board again never fetches";
}

TEST_F(LeaderboardViewTest, ARefreshShowsTheSpinnerAndKeepsThePages) {
  show();
  answer();
  Gtk::Box* shownDay = page(0).content;
  // Clicking refresh starts a second load of four calls while the first page keeps its existing
  // content box.
  click(view->parts().refresh);
  ASSERT_TRUE(waitUntil([&] { return backend->pending.size() == 4; }));
  EXPECT_FALSE(view->parts().refresh.get_sensitive());
  // While loading, the refresh button's image is swapped for the spinner widget, and it is swapped
  // back once the load ends.
  EXPECT_EQ(view->parts().refresh.get_image(), &view->parts().refreshSpinner);
  EXPECT_EQ(visible(0), "content");
  EXPECT_EQ(page(0).content, shownDay);
  backend->releaseAll();
  ASSERT_TRUE(waitUntil([&] { return view->parts().refresh.get_sensitive(); }));
  // Eight calls: four for the first load and four for the refresh.
  EXPECT_EQ(backend->calls, 8);
  EXPECT_NE(view->parts().refresh.get_image(), &view->parts().refreshSpinner);
}

TEST_F(LeaderboardViewTest, AFailureShowsTheErrorOnEveryPageAndRetryFetchesAgain) {
  // Failing only one of the four procedures is enough to put every page into the error state.
  backend->failing = "top_countries";
  show();
  answer();
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(visible(i), "error") << i;
    EXPECT_EQ(page(i).errorTitle.get_text(), "Failed to load");
  }
  EXPECT_EQ(page(0).errorText.get_text(), "the board is closed");
  // The error text is selectable so the message can be copied.
  EXPECT_TRUE(page(0).errorText.get_selectable());
  // With no successful load, the subtitle drops its age part.
  EXPECT_EQ(view->parts().subtitle.get_text(), "Counted as 25-min standard pomodoros");

  backend->failing.clear();
  click(page(0).retry);
  ASSERT_TRUE(waitUntil([&] { return backend->pending.size() == 4; }));
  EXPECT_EQ(visible(0), "error");  // a retry keeps the error body until the answer
  backend->releaseAll();
  ASSERT_TRUE(waitUntil([&] { return visible(0) == "content"; }));
  EXPECT_EQ(backend->calls, 8);
}

}  // namespace
}  // namespace kelvara
