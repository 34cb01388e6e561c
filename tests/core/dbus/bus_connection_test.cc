#include "app/core/dbus/bus_connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/base/glib_scheduler.h"
#include "app/base/run_loop.h"

namespace kelvara {
namespace {

// The lookup runs off the UI thread and gives what the blocking lookup gives: the session
// bus of this run (the test runs inside a private session bus).
TEST(BusConnection, TheSessionBusAddressIsLookedUpWithoutBlockingTheLoop) {
  const char* expected = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(expected, nullptr) << "run inside dbus-run-session";
  bool loopRan = false;
  postToMainLoop([&] { loopRan = true; }, PostPriority::normal);
  const std::string address = runUntilComplete(lookUpSessionBusAddress(nullptr));
  EXPECT_EQ(address, expected);
  EXPECT_EQ(address, sessionBusAddress());
  EXPECT_TRUE(loopRan) << "the main loop ran while the address was looked up";
  // And a connection opens on it.
  BusConnectionPtr connection = runUntilComplete(openBusConnection(address, nullptr));
  EXPECT_NE(connection, nullptr);
}

}  // namespace
}  // namespace kelvara
