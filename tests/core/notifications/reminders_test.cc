/*
 * Tests the reminder side of NotificationService. Reminders armed on a fake clock fire at their
 * instant, pass their id to the fired callback and post a notification, or in foreground mode show
 * an in-app message to a mounted host instead. The fixture initialises the service against a fake
 * notification server, sets English and records every fired id. Catch-up tests feed missed
 * reminders through a fetcher and check that catch-up waits for the task returned for each id. One
 * test uses GLibScheduler with a hand-moved clock to show that far reminders follow wall time.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "app/base/completion.h"
#include "app/base/glib_scheduler.h"
#include "app/base/run_loop.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/notifications/window_activator.h"
#include "tests/support/fake_time.h"
#include "tests/support/notify_fake_server.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeNotificationServer;
using testing::FakeTime;
using testing::spinUntil;
using testing::utcInstant;

// An in-app message host whose mounted state the test sets, and which keeps every message and
// duration it is asked to show.
struct RecordingHost final : InAppMessageHost {
  bool mounted = true;
  std::vector<std::vector<TitleRun>> messages;
  std::vector<Micros> durations;
  bool isMounted() const override { return mounted; }
  void showMessage(const std::vector<TitleRun>& runs, Micros duration) override {
    messages.push_back(runs);
    durations.push_back(duration);
  }
};

// Reduces runs to pairs of text and tag flag, so a whole message can be compared in one
// expectation.
std::vector<std::pair<std::string, bool>> flatten(const std::vector<TitleRun>& runs) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& run : runs) out.emplace_back(run.text, run.isTag);
  return out;
}

class RemindersTest : public ::testing::Test {
 protected:
  RemindersTest() {
    runUntilComplete(service.init());
    service.setLanguageCode("en");
    service.setOnReminderFired([this](std::string id) {
      fired.push_back(std::move(id));
      // A ready task lets the service go on at once after each fired reminder.
      return readyTask();
    });
  }

  // The bodies of the notifications posted so far, once `count` have arrived.
  std::vector<std::string> bodies(size_t count) {
    // Returns every body so far, not just the newest count of them.
    EXPECT_TRUE(spinUntil([&] { return server.notifications().size() >= count; }));
    std::vector<std::string> out;
    for (const auto& call : server.notifications()) out.push_back(call.body);
    return out;
  }
  // Posts a marker and waits for it: every notification asked for earlier has arrived by then.
  std::vector<std::string> bodiesAfterMarker() {
    runUntilComplete(service.notify("marker", "marker"));
    // Count zero means no waiting, since notify has already finished for the marker. The marker
    // must be last and is then dropped.
    auto out = bodies(0);
    EXPECT_EQ(out.back(), "marker");
    out.pop_back();
    return out;
  }

  FakeTime time{utcInstant(2025, 3, 14, 9, 0, 0)};
  FakeNotificationServer server;
  WindowActivator activator{time, "/nonexistent/kelvara-test-gdbus"};
  NotificationService service{time, time, activator};
  std::vector<std::string> fired;
};

TEST_F(RemindersTest, ADueReminderPostsTheTitleWithItsTags) {
  struct Case {
    std::string language;
    bool isSubtask;
    std::vector<std::string> tags;
    std::string title;
    std::string summary;
    std::string body;
  };
  // Tags come before the title as #-prefixed words, a subtask shows none, and markup characters in
  // the title are escaped in the body.
  const Case cases[] = {
      {"en", false, {"work", "urgent"}, "Report", "⏰ Todo reminder", "#work #urgent Report"},
      {"en", true, {"work"}, "Proofread", "⏰ Todo reminder", "Proofread"},
      {"zh", false, {}, "买菜", "⏰ 土豆提醒", "买菜"},
      {"en", false, {}, "Q&A <prep>", "⏰ Todo reminder", "Q&amp;A &lt;prep&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    service.setLanguageCode(c.language);
    const size_t before = server.notifications().size();
    // Ids differ per title, so each case arms its own reminder.
    service.scheduleReminder("todo-" + c.title, c.title, c.tags, c.isSubtask, time.now() + 10s);
    time.advance(10s);
    ASSERT_TRUE(spinUntil([&] { return server.notifications().size() == before + 1; }));
    EXPECT_EQ(server.notifications().back().summary, c.summary);
    EXPECT_EQ(server.notifications().back().body, c.body);
    EXPECT_EQ(fired.back(), "todo-" + c.title);
  }
}

TEST_F(RemindersTest, OnlyReminderAtLeastOneSecondAheadIsArmed) {
  struct Case {
    Micros ahead;
    bool armed;
  };
  // Reminders due less than a full second ahead, including 999999 microseconds, are never armed
  // and do not fire even an hour later. One second or more arms exactly one timer.
  const Case cases[] = {{-5s, false}, {0s, false}, {500ms, false}, {999'999us, false}, {1s, true}, {1500ms, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead.count());
    fired.clear();
    service.scheduleReminder("t", "Title", {}, false, time.now() + c.ahead);
    EXPECT_EQ(time.pendingTimers(), c.armed ? 1u : 0u);
    if (c.armed) {
      // One microsecond before the instant nothing fires; the last microsecond fires it.
      time.advance(c.ahead - 1us);
      EXPECT_TRUE(fired.empty());
      time.advance(1us);
    } else {
      time.advance(1h);
    }
    EXPECT_EQ(fired, c.armed ? std::vector<std::string>{"t"} : std::vector<std::string>{});
  }
  // Only the two armed cases posted, both with the plain title.
  EXPECT_EQ(bodiesAfterMarker(), (std::vector<std::string>{"Title", "Title"}));
}

TEST_F(RemindersTest, ArmingAgainKeepsOnlyTheLaterReminder) {
  service.scheduleReminder("t", "First", {}, false, time.now() + 10s);
  // Re-arming the same id replaces its timer, so only the 20-second reminder, with its second
  // title, fires.
  service.scheduleReminder("t", "Second", {}, false, time.now() + 20s);
  EXPECT_EQ(time.pendingTimers(), 1u);
  time.advance(10s);
  EXPECT_TRUE(fired.empty());
  time.advance(10s);
  EXPECT_EQ(fired, std::vector<std::string>{"t"});
  EXPECT_EQ(bodiesAfterMarker(), std::vector<std::string>{"Second"});
}

TEST_F(RemindersTest, ACancelledReminderNeverFires) {
  service.scheduleReminder("t", "Gone", {}, false, time.now() + 10s);
  service.scheduleReminder("u", "Kept", {}, false, time.now() + 10s);
  service.cancelReminder("t");
  // Cancelling an id that was never armed changes nothing.
  service.cancelReminder("never-armed");
  EXPECT_EQ(time.pendingTimers(), 1u);
  time.advance(1h);
  EXPECT_EQ(fired, std::vector<std::string>{"u"});
  EXPECT_EQ(bodiesAfterMarker(), std::vector<std::string>{"Kept"});
}

TEST_F(RemindersTest, AReminderSixtyDaysAheadFiresAtItsInstant) {
  service.scheduleReminder("t", "Far", {}, false, time.now() + std::chrono::days(60));
  // Even sixty days ahead, the fake clock fires exactly at the instant and not a second before.
  time.advance(std::chrono::days(60) - 1s);
  EXPECT_TRUE(fired.empty());
  time.advance(1s);
  EXPECT_EQ(fired, std::vector<std::string>{"t"});
}

// The program's own scheduler: GLib timeouts are monotonic and cannot span 60 days, so the
// reminder must follow the wall clock (a suspend, or weeks of running) chunk by chunk.
TEST_F(RemindersTest, TheMainLoopSchedulerFiresAFarReminderAfterTheWallClockGetsThere) {
  struct ManualClock final : Clock {
    Instant value = utcInstant(2025, 3, 14, 9, 0, 0);
    Instant now() const override { return value; }
  } clock;
  GLibScheduler scheduler(clock, 20ms);
  NotificationService service(clock, scheduler, activator);
  std::vector<std::string> firedHere;
  service.setOnReminderFired([&](std::string id) {
    firedHere.push_back(id);
    return readyTask();
  });
  service.scheduleReminder("t", "Far", {}, false, clock.value + std::chrono::days(60));
  // The clock jumps with no timer elapsing, so the fire can only come from the scheduler seeing
  // the new wall time while the loop spins.
  clock.value += std::chrono::days(60);  // as after a long suspend
  ASSERT_TRUE(spinUntil([&] { return !firedHere.empty(); }));
  EXPECT_EQ(firedHere, std::vector<std::string>{"t"});
}

TEST_F(RemindersTest, ForegroundModeShowsAnInAppMessageWhenAHostIsMounted) {
  enum class Host { none, unmounted, mounted };
  struct Case {
    std::string mode;
    Host host;
    bool inApp;
  };
  // Only foreground mode with a mounted host shows the reminder in the app. An unmounted host, or
  // none, falls back to a posted notification, and system mode posts even with a mounted host.
  const Case cases[] = {{"foreground", Host::mounted, true},
                        {"foreground", Host::unmounted, false},
                        {"foreground", Host::none, false},
                        {"system", Host::mounted, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + " " + std::to_string(static_cast<int>(c.host)));
    RecordingHost host;
    host.mounted = c.host == Host::mounted;
    if (c.host != Host::none) service.messengerKey().mount(host);
    service.setDeadlineNotifyMode(c.mode);
    const size_t before = server.notifications().size();
    service.scheduleReminder("t", "Report", {"work", "urgent"}, false, time.now() + 5s);
    time.advance(5s);
    EXPECT_EQ(fired.back(), "t");
    const auto posted = bodiesAfterMarker();
    // posted holds earlier cases' bodies too, so subtracting the count taken before this case
    // leaves only the new ones.
    EXPECT_EQ(posted.size() - before, c.inApp ? 0u : 1u);
    if (c.inApp) {
      ASSERT_EQ(host.messages.size(), 1u);
      // The message is the heading, a separator, each tag as its own tagged run with a trailing
      // space, then the title, shown for five seconds.
      EXPECT_EQ(
          flatten(host.messages[0]),
          (std::vector<std::pair<std::string, bool>>{
              {"⏰ Todo reminder", false}, {"  ·  ", false}, {"#work ", true}, {"#urgent ", true}, {"Report", false}}));
      EXPECT_EQ(host.durations[0], 5s);
    } else {
      EXPECT_TRUE(host.messages.empty());
      EXPECT_EQ(posted.back(), "#work #urgent Report");
    }
    service.messengerKey().unmount(host);
  }
}

TEST_F(RemindersTest, AnInAppMessageForASubTodoShowsNoTags) {
  RecordingHost host;
  service.messengerKey().mount(host);
  service.setDeadlineNotifyMode("foreground");
  service.setLanguageCode("zh");
  service.scheduleReminder("t", "校对", {"work"}, true, time.now() + 5s);
  time.advance(5s);
  ASSERT_EQ(host.messages.size(), 1u);
  // As a subtask, only the heading, separator and title remain, with the tag dropped.
  EXPECT_EQ(flatten(host.messages[0]),
            (std::vector<std::pair<std::string, bool>>{{"⏰ 土豆提醒", false}, {"  ·  ", false}, {"校对", false}}));
  service.messengerKey().unmount(host);
}

TEST_F(RemindersTest, CatchUpAnnouncesMissedRemindersInOrderAndWaitsForAllMarks) {
  int fetches = 0;
  service.setMissedReminderFetcher([&]() -> Task<std::vector<MissedReminder>> {
    // Counts fetches to show that a second catch-up started while one runs does not fetch again.
    ++fetches;
    co_return std::vector<MissedReminder>{
        {"a", false, {"home"}, "Water plants"}, {"b", true, {"home"}, "Buy soil"}, {"c", false, {}, "Call mum"}};
  });
  std::map<std::string, Completion<void>> marks;
  // Each id waits on a completion of its own, so the test decides when each mark finishes.
  service.setOnReminderFired([&](std::string id) -> Task<void> {
    fired.push_back(id);
    co_await marks[id];
  });
  bool finished = false;
  auto catchUp = [&]() -> Task<void> {
    co_await service.fireCatchUpReminders();
    finished = true;
  };
  // Detached so the test can watch the catch-up while its marks are still pending.
  detach(catchUp());
  ASSERT_TRUE(spinUntil([&] { return fired.size() == 3; }));
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));  // all marked at once
  runUntilComplete(service.fireCatchUpReminders());             // a second run meanwhile does nothing
  EXPECT_EQ(fetches, 1);
  // Missed reminders post like live ones: tags before the title, and none for the subtask b.
  EXPECT_EQ(bodiesAfterMarker(), (std::vector<std::string>{"#home Water plants", "Buy soil", "Call mum"}));

  // Finishing a and c is not enough. The catch-up ends only once b, the last pending mark,
  // finishes.
  marks["a"].setValue();
  marks["c"].setValue();
  drainMainLoop();
  EXPECT_FALSE(finished);
  marks["b"].setValue();
  ASSERT_TRUE(spinUntil([&] { return finished; }));
}

TEST_F(RemindersTest, CatchUpWithNothingToAnnounceMarksNothing) {
  struct Case {
    std::string name;
    std::optional<NotificationService::MissedReminderFetcher> fetcher;
  };
  // A missing fetcher, an empty list and a throwing fetcher must all fire nothing and let no
  // exception out.
  const Case cases[] = {
      {"no fetcher", std::nullopt},
      {"empty", [] { return readyTask(std::vector<MissedReminder>{}); }},
      {"failing",
       []() -> Task<std::vector<MissedReminder>> {
         // The co_return after the throw makes the lambda a coroutine, so the exception is raised
         // inside the task, not when the fetcher is called.
         throw std::runtime_error("database closed");
         co_return std::vector<MissedReminder>{};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // value_or turns the no-fetcher case into an empty function object.
    service.setMissedReminderFetcher(c.fetcher.value_or(NotificationService::MissedReminderFetcher{}));
    EXPECT_NO_THROW(runUntilComplete(service.fireCatchUpReminders()));
  }
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(bodiesAfterMarker().empty());
}

}  // namespace
}  // namespace kelvara
