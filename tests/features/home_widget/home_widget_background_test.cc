#include "app/features/home_widget/home_widget_background.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/data/sync/auth_providers.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/task_providers.h"
#include "app/base/time_providers.h"
#include "app/features/timer/timer_keys.h"
#include "engine/plugin_registry.h"
#include "tests/features/home_widget/recording_home_widget.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// The routine opens its own connection on the test's file, with the test's time, account and
// reminder timers; the fixture's container sets the scene and reads the outcome.
class HomeWidgetBackground : public testing::TimerEngineTest {
 protected:
  // Blocks until the routine finishes; an exception it raises reaches the caller.
  void run(std::optional<std::string> link) { await(homeWidgetBackgroundCallback(std::move(link), setup())); }

  HomeWidgetBackgroundSetup setup(std::optional<HomeWidgetBridge> bridge = std::nullopt) {
    // Both pointers alias the fixture's fake time without owning it, so the routine and the
    // fixture share one clock.
    std::shared_ptr<Clock> clock(std::shared_ptr<void>(), &time);
    std::shared_ptr<Scheduler> scheduler(std::shared_ptr<void>(), &time);
    const std::string path = dir.file("kelvara_db.sqlite");
    // Records every database the routine opens and closes it when the routine's provider is
    // disposed, which is what the `isClosed` checks rely on.
    auto opened = [this, path](Ref& ref) {
      auto db = std::make_shared<AppDatabase>(path);
      ref.onDispose([db] { db->close(); });
      routineDb = db;
      return db;
    };
    // The widget defaults to the recording fake; a test can pass another bridge, such as one
    // backed by an empty plugin registry.
    return {bridge.value_or(HomeWidgetBridge(widget)), path,
            {clockProvider.overrideWithValue(clock), schedulerProvider.overrideWithValue(scheduler),
             authServiceProvider.overrideWithValue(account), reminderSchedulerProvider.overrideWithValue(reminders),
             dbProvider.overrideWith(opened)}};
  }

  std::vector<std::string> rowIds() {
    std::vector<std::string> ids;
    // A missing `task_rows` value is read as an empty list.
    for (const auto& row : nlohmann::json::parse(widget->value("task_rows").value_or("[]"))) ids.push_back(row["id"]);
    return ids;
  }
  std::string createTodo(std::string title, NewTaskOptions options = {}) {
    return await(tasks().create(std::move(title), std::move(options))).id;
  }
  bool isCompleted(const std::string& id) { return await(tasks().getById(id))->isCompleted; }

  std::shared_ptr<testing::RecordingHomeWidget> widget = std::make_shared<testing::RecordingHomeWidget>();
  std::shared_ptr<AppDatabase> routineDb;
};

// The exact sequence of widget calls one refresh makes, in order; every action that acts and then
// refreshes is expected to produce it.
const std::vector<std::string> kRefreshed{"get expanded_parent_ids", "save task_rows", "save timer_status",
                                          "save timer_phase", "save timer_title", "save timer_end_at_millis",
                                          "save timer_remaining_seconds", "update TomatoWidgetProvider"};

TEST_F(HomeWidgetBackground, EachActionActsOnTheStoreThenRefreshesTheWidget) {
  const std::string id = createTodo("Write report");

  run("kelvara://toggle_timer");
  EXPECT_EQ(key(settings_keys::kTimerStatus), "running");
  EXPECT_EQ(widget->value("timer_status"), "running");
  // Starting from idle with no stored phase, the widget is told 1500 remaining seconds.
  EXPECT_EQ(widget->value("timer_remaining_seconds"), "1500");
  EXPECT_EQ(widget->calls, kRefreshed);
  // The database is already closed when `run` returns.
  EXPECT_TRUE(routineDb->isClosed());

  widget->calls.clear();
  run("kelvara://cancel_timer");
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
  EXPECT_EQ(widget->value("timer_status"), "idle");
  EXPECT_EQ(widget->value("timer_end_at_millis"), "0");
  EXPECT_EQ(widget->calls, kRefreshed);

  run("kelvara://toggle_task/" + id);
  EXPECT_TRUE(isCompleted(id));
  EXPECT_EQ(rowIds(), std::vector<std::string>{});
  run("kelvara://toggle_task/" + id);
  EXPECT_FALSE(isCompleted(id));
  EXPECT_EQ(rowIds(), std::vector<std::string>{id});

  widget->calls.clear();
  run("kelvara://refresh_widget");
  EXPECT_EQ(widget->calls, kRefreshed);
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
}

TEST_F(HomeWidgetBackground, OtherLinksDoNothingAndOpenNoDatabase) {
  // None of these forms is accepted as an action: no link, an unknown host, an empty host, a
  // non-link and an empty string.
  for (const std::optional<std::string>& link :
       {std::optional<std::string>(), std::optional<std::string>("kelvara://open_app"),
        std::optional<std::string>("kelvara:///toggle_timer"), std::optional<std::string>("not a link"),
        std::optional<std::string>("")}) {
    run(link);
    // Stays null because no database was ever opened; nothing resets it inside this loop.
    EXPECT_EQ(routineDb, nullptr) << link.value_or("(none)");
  }
  EXPECT_TRUE(widget->calls.empty());
}

TEST_F(HomeWidgetBackground, AnEmptyTodoIdClosesTheDatabaseAndRefreshesNothing) {
  // Both forms name the toggle action with an empty id: the database is opened and then closed
  // without any refresh.
  for (const char* link : {"kelvara://toggle_task", "kelvara://toggle_task/"}) {
    routineDb.reset();
    run(link);
    ASSERT_NE(routineDb, nullptr) << link;
    EXPECT_TRUE(routineDb->isClosed()) << link;
  }
  EXPECT_TRUE(widget->calls.empty());
}

TEST_F(HomeWidgetBackground, AParentWithAnOpenSubTodoStaysOpenAndTheWidgetIsStillRefreshed) {
  const std::string parent = createTodo("Quarterly report");
  const std::string child = createTodo("Pull figures", {.parentId = parent});
  run("kelvara://toggle_task/" + parent);
  EXPECT_FALSE(isCompleted(parent));
  EXPECT_EQ(widget->calls, kRefreshed);

  // A sub-todo itself toggles; then the parent has nothing open left and completes.
  run("kelvara://toggle_task/" + child);
  EXPECT_TRUE(isCompleted(child));
  run("kelvara://toggle_task/" + parent);
  EXPECT_TRUE(isCompleted(parent));

  // Unknown and deleted todos are left alone.
  const std::string gone = createTodo("Gone");
  await(tasks().deleteTask(gone));
  run("kelvara://toggle_task/" + gone);
  run("kelvara://toggle_task/no-such-todo");
  EXPECT_FALSE(await(tasks().getById(gone))->isCompleted);
}

// A row of stored settings keys and the status and remaining seconds the widget is expected to get
// from them.
struct RemainingCase {
  const char* name;
  SettingsEntries keys;
  std::string status;     // what the widget is told
  std::string remaining;  // seconds
};

class HomeWidgetRemaining : public HomeWidgetBackground, public ::testing::WithParamInterface<RemainingCase> {};

TEST_P(HomeWidgetRemaining, ComesFromTheStoredKeys) {
  SettingsEntries keys = GetParam().keys;
  for (auto& [name, value] : keys) {
    // Placeholders are swapped for end times relative to the fake clock, because the real values
    // depend on the current instant.
    if (value == "END+90.5") value = formatTimerEndAt(time.now() + 90500ms);
    if (value == "END-5") value = formatTimerEndAt(time.now() - 5s);
  }
  writeKeys(keys);
  run("kelvara://refresh_widget");
  EXPECT_EQ(widget->value("timer_status"), GetParam().status);
  EXPECT_EQ(widget->value("timer_remaining_seconds"), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HomeWidgetRemaining,
    ::testing::Values(
        RemainingCase{"PausedUnreadableInRest",
                      {{"timer_phase", "rest"}, {"timer_status", "paused"}, {"timer_remainingSeconds", "abc"}},
                      "paused",
                      "300"},
        RemainingCase{"PausedStored",
                      {{"timer_phase", "work"}, {"timer_status", "paused"}, {"timer_remainingSeconds", "123"}},
                      "paused",
                      "123"},
        RemainingCase{"PausedMissingInLongRest", {{"timer_phase", "longRest"}, {"timer_status", "paused"}}, "paused",
                      "900"},
        RemainingCase{"RunningTruncated", {{"timer_status", "running"}, {"timer_endAt", "END+90.5"}}, "running", "90"},
        RemainingCase{"RunningEndPassed", {{"timer_status", "running"}, {"timer_endAt", "END-5"}}, "running", "0"},
        RemainingCase{"RunningEndUnreadable", {{"timer_status", "running"}, {"timer_endAt", "soon"}}, "running",
                      "0"},
        RemainingCase{"IdleInRest", {{"timer_phase", "rest"}, {"timer_status", "idle"}}, "idle", "300"},
        RemainingCase{"NothingStored", {}, "idle", "1500"},
        RemainingCase{"UnknownNames", {{"timer_phase", "nap"}, {"timer_status", "stopped"}}, "idle", "1500"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeWidgetBackground, TheOwnerIsTheCachedUser) {
  auth->signIn("user-1");
  const std::string mine = createTodo("Mine");
  auth->signOut();
  const std::string ownerless = createTodo("Nobody's");

  // The routine takes its owner from this cached key, not from the account, which is signed out by
  // now.
  writeKeys({{"_auth_cached_user_id", "user-1"}});
  run("kelvara://refresh_widget");
  EXPECT_EQ(rowIds(), std::vector<std::string>{mine});

  // "" is nobody: the repository's own owner, here nobody signed in.
  writeKeys({{"_auth_cached_user_id", ""}});
  run("kelvara://refresh_widget");
  EXPECT_EQ(rowIds(), std::vector<std::string>{ownerless});
}

TEST_F(HomeWidgetBackground, AFailureIsRaisedAfterTheDatabaseIsClosed) {
  // Saving to the widget store throws, yet the database must be closed before the error reaches
  // the test.
  widget->failSaves = std::make_exception_ptr(std::runtime_error("widget store refused"));
  EXPECT_THROW(run("kelvara://refresh_widget"), std::runtime_error);
  EXPECT_TRUE(routineDb->isClosed());

  // On this desktop: no widget plugin, and the action itself has been done all the same.
  const std::string id = createTodo("Read");
  routineDb.reset();
  engine::PluginRegistry registry;
  // An empty registry has no widget plugin, so the refresh fails with `MissingPluginError` after
  // the toggle has already been written.
  EXPECT_THROW(await(homeWidgetBackgroundCallback("kelvara://toggle_task/" + id, setup(HomeWidgetBridge(registry)))),
               engine::MissingPluginError);
  EXPECT_TRUE(routineDb->isClosed());
  EXPECT_TRUE(isCompleted(id));
}

}  // namespace
}  // namespace kelvara
