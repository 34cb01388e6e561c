#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/notify_main_loop.h"

namespace kelvara::testing {

// One Notify call as the server received it.
struct RecordedNotify {
  std::string sender;     // unique bus name of the caller
  std::string signature;  // type of the whole argument tuple
  std::string appName;
  uint32_t replacesId = 0;
  std::string appIcon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::string hints;  // printed with types, e.g. {'urgency': <byte 0x02>}
  int32_t expireTimeout = 0;
};

// A desktop notification server on the test's session bus: owns "org.freedesktop.Notifications"
// on a connection of its own, records Notify calls, answers with ids counting up, and emits the
// server's signals. Its handlers run on the default main context, so the test must iterate it.
class FakeNotificationServer {
 public:
  struct Options {
    std::vector<std::string> capabilities{"actions", "body", "body-markup"};
    uint32_t firstId = 1;
  };

  FakeNotificationServer();
  explicit FakeNotificationServer(Options options);
  ~FakeNotificationServer();  // leaves the bus, and with it the name
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  const std::vector<RecordedNotify>& notifications() const { return _notifications; }
  // While set, Notify answers with a D-Bus error.
  void setRefuseNotify(bool refuse) { _refuseNotify = refuse; }

  void emitActionInvoked(uint32_t id, const std::string& actionKey = "default");
  void emitNotificationClosed(uint32_t id, uint32_t reason = 2);
  // Returns once the bus daemon has routed everything this server sent before.
  void sync();

 private:
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  Options _options;
  uint32_t _nextId;
  bool _refuseNotify = false;
  std::vector<RecordedNotify> _notifications;
  GDBusConnection* _connection = nullptr;
  guint _registration = 0;
};

// Another program on the same bus, which does not own the server's name.
class BusStranger {
 public:
  BusStranger();
  ~BusStranger();
  BusStranger(const BusStranger&) = delete;
  BusStranger& operator=(const BusStranger&) = delete;

  // A server-like signal; `destination` sends it to one connection only, none to everyone.
  void emitActionInvoked(std::optional<std::string> destination, uint32_t id);
  void sync();

 private:
  GDBusConnection* _connection = nullptr;
};

}  // namespace kelvara::testing
