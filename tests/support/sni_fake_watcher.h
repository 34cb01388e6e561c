#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace kelvara::testing {

// One RegisterStatusNotifierItem call as the watcher received it.
struct SniRegistration {
  std::string sender;   // unique bus name of the caller
  std::string service;  // the argument
};

// A status-notifier watcher on the bus at `busAddress` (empty: DBUS_SESSION_BUS_ADDRESS, e.g.
// a spawned program's private bus otherwise): owns "org.kde.StatusNotifierWatcher" on a
// connection of its own and records registrations. Its handler runs on the default main
// context, so the test must iterate it.
class FakeStatusNotifierWatcher {
 public:
  explicit FakeStatusNotifierWatcher(const std::string& busAddress = {});
  ~FakeStatusNotifierWatcher();  // leaves the bus, and with it the name
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

  const std::vector<SniRegistration>& registrations() const { return _registrations; }
  // While set, registrations are recorded and answered with an error.
  bool refuse = false;
  // The registrations made by the connection `sender`.
  std::vector<SniRegistration> registrationsFrom(const std::string& sender) const;

 private:
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  std::vector<SniRegistration> _registrations;
  GDBusConnection* _connection = nullptr;
  guint _registration = 0;
};

// A throwaway session bus for the rest of the test program's life, so that names the tests
// own and items they register meet no other program. Sets DBUS_SESSION_BUS_ADDRESS.
void usePrivateSessionBus();

}  // namespace kelvara::testing
