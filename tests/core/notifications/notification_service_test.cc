/*
 * Tests how NotificationService posts desktop notifications to a fake notification server on the
 * bus, and how it raises the window when one is clicked. The fixture builds a window activator
 * whose show callback only counts calls, then the service on top of it, with the fake time passed
 * as both of the service's first two arguments. connect() starts a server if none runs and
 * initialises the service. Server signals are handled asynchronously, so tests end with
 * raiseThrough on a fresh id, whose raise proves earlier signals were handled, before they check
 * the count of shows.
 */
#include "app/core/notifications/notification_service.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/base/run_loop.h"
#include "app/core/notifications/window_activator.h"
#include "tests/support/fake_time.h"
#include "tests/support/notify_fake_server.h"

namespace kelvara {
namespace {

using testing::BusStranger;
using testing::FakeNotificationServer;
using testing::FakeTime;
using testing::spinUntil;
using testing::utcInstant;

// A window activator whose gdbus tool is missing, so a raise goes straight to the show.
constexpr char kMissingTool[] = "/nonexistent/kelvara-test-gdbus";

class NotificationServiceTest : public ::testing::Test {
 protected:
  NotificationServiceTest() {
    // Each raise ends in this callback, so shows counts raises.
    activator.setShowWindow([this] { ++shows; });
  }

  void connect() {
    if (!server) server.emplace();
    runUntilComplete(service.init());
  }
  uint32_t post() {
    runUntilComplete(service.notify("summary", "body"));
    return server->notifications().size();  // the fake numbers them from 1
  }
  // Signals from one sender arrive in order: once this one has raised the window, every
  // signal sent before it has been handled.
  void raiseThrough(uint32_t id) {
    const int before = shows;
    server->emitActionInvoked(id);
    ASSERT_TRUE(spinUntil([&] { return shows > before; }));
  }

  // Members are built in this order: the fake time, the counter, the activator that uses the time,
  // then the service that uses both.
  FakeTime time{utcInstant(2025, 3, 14, 9, 0, 0)};
  int shows = 0;
  WindowActivator activator{time, kMissingTool};
  // Optional so a test can start the server late, drop it or replace it.
  std::optional<FakeNotificationServer> server;
  NotificationService service{time, time, activator};
};

TEST_F(NotificationServiceTest, PostsNothingBeforeInit) {
  server.emplace();
  // Before init nothing is sent and no exception escapes, so only the later notify reaches the
  // server.
  EXPECT_NO_THROW(runUntilComplete(service.notify("early", "body")));
  connect();
  runUntilComplete(service.notify("late", "body"));
  ASSERT_EQ(server->notifications().size(), 1u);
  EXPECT_EQ(server->notifications()[0].summary, "late");
}

TEST_F(NotificationServiceTest, SendsEveryNotifyArgument) {
  struct Case {
    std::string languageCode;
    std::string appName;
    std::string openLabel;
  };
  // Languages other than en and zh, and an empty code, fall back to the English app name and
  // label.
  const Case cases[] = {
      {"en", "Kelvara", "Open"}, {"zh", "凯瓦拉", "打开"}, {"fr", "Kelvara", "Open"}, {"", "Kelvara", "Open"}};
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languageCode);
    service.setLanguageCode(c.languageCode);
    runUntilComplete(service.notify("Tomato's ripe! 🍅", "Time for a break"));
    const auto& call = server->notifications().back();
    EXPECT_EQ(call.signature, "(susssasa{sv}i)");
    EXPECT_EQ(call.appName, c.appName);
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, "");
    EXPECT_EQ(call.summary, "Tomato's ripe! 🍅");
    EXPECT_EQ(call.body, "Time for a break");
    EXPECT_EQ(call.actions, (std::vector<std::string>{"default", c.openLabel}));
    EXPECT_EQ(call.hints, "{'urgency': <byte 0x02>}");
    EXPECT_EQ(call.expireTimeout, -1);
  }
}

TEST_F(NotificationServiceTest, TitlesNeverBecomeMarkup) {
  struct Case {
    std::vector<std::string> capabilities;
    std::string body;
  };
  // When body-markup is announced the body is escaped for markup. Without it the body goes out
  // unchanged. The summary is never escaped in either case.
  const Case cases[] = {
      {{"actions", "body", "body-markup"}, "Fish &amp; &lt;b&gt;chips&lt;/b&gt;"},
      {{"actions", "body"}, "Fish & <b>chips</b>"},  // a server without markup shows text as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each case gets a server of its own with that capability list, numbering from 1.
    FakeNotificationServer markupServer({c.capabilities, 1});
    NotificationService fresh(time, time, activator);
    runUntilComplete(fresh.init());
    runUntilComplete(fresh.notify("A & <b>", "Fish & <b>chips</b>"));
    ASSERT_EQ(markupServer.notifications().size(), 1u);
    EXPECT_EQ(markupServer.notifications()[0].body, c.body);
    EXPECT_EQ(markupServer.notifications()[0].summary, "A & <b>");
  }
}

TEST_F(NotificationServiceTest, AClickRaisesTheWindowOncePerNotification) {
  connect();
  const uint32_t first = post();
  const uint32_t second = post();
  raiseThrough(first);
  EXPECT_EQ(shows, 1);

  server->emitActionInvoked(first);           // handled already
  server->emitActionInvoked(4242);            // another program's notification
  server->emitActionInvoked(second, "Open");  // the action key is not looked at
  // Only the second id still raises, so shows goes from 1 to 2. The repeated first click and the
  // unknown id add nothing.
  ASSERT_TRUE(spinUntil([&] { return shows == 2; }));
  raiseThrough(post());
  EXPECT_EQ(shows, 3);
}

TEST_F(NotificationServiceTest, IgnoresSignalsFromAnyoneButTheServer) {
  connect();
  const uint32_t id = post();
  // The bus name the service used when calling the server, which the stranger then targets
  // directly.
  const std::string serviceName = server->notifications().back().sender;
  BusStranger stranger;
  stranger.emitActionInvoked(serviceName, id);   // sent to the service alone
  stranger.emitActionInvoked(std::nullopt, id);  // broadcast
  raiseThrough(post());
  EXPECT_EQ(shows, 1);
  raiseThrough(id);  // still ours: the stranger's clicks did not use it up
  EXPECT_EQ(shows, 2);
}

TEST_F(NotificationServiceTest, AClosedNotificationNoLongerRaises) {
  connect();
  const uint32_t closed = post();
  // After the close signal the id is forgotten, so its click does nothing and only the fresh post
  // raises.
  server->emitNotificationClosed(closed);
  server->emitActionInvoked(closed);
  raiseThrough(post());
  EXPECT_EQ(shows, 1);
}

TEST_F(NotificationServiceTest, ANewServerDoesNotSpeakForTheOldOnesIds) {
  connect();
  const uint32_t oldId = post();
  server.reset();
  // The new server numbers from oldId again, so the click that comes before any new notification
  // must not raise for the old server's id.
  server.emplace(FakeNotificationServer::Options{{"body"}, oldId});  // numbers from the same id again
  server->emitActionInvoked(oldId);
  runUntilComplete(service.notify("summary", "body"));
  ASSERT_EQ(server->notifications().size(), 1u);
  raiseThrough(oldId);  // the new server's own notification with that number
  EXPECT_EQ(shows, 1);
}

TEST_F(NotificationServiceTest, ARefusedNotificationRaises) {
  connect();
  server->setRefuseNotify(true);
  // A refused notify comes out as runtime_error, unlike the silent skip before init.
  EXPECT_THROW(runUntilComplete(service.notify("summary", "body")), std::runtime_error);
}

TEST_F(NotificationServiceTest, StartUpGoesOnWithoutABus) {
  // The bus address has no socket behind it. init reports that, initForStartup swallows it, and
  // later notifies still return without throwing.
  NotificationService offline(time, time, activator, "unix:path=/nonexistent/kelvara-test-bus");
  EXPECT_THROW(runUntilComplete(offline.init()), std::runtime_error);
  EXPECT_NO_THROW(runUntilComplete(offline.initForStartup()));
  EXPECT_NO_THROW(runUntilComplete(offline.notify("summary", "body")));
}

}  // namespace
}  // namespace kelvara
