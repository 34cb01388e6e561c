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
// connection of its own and records registrations. Like a desktop's watcher it says whether
// tray hosts are registered with it (the IsStatusNotifierHostRegistered property, and the
// StatusNotifierHostRegistered / StatusNotifierHostUnregistered signals as hosts come and go);
// the test plays those hosts. Its handlers run on the default main context, so the test must
// iterate it.
class FakeStatusNotifierWatcher {
 public:
  // `hosts`: how many tray hosts are registered from the start (no signal is sent for them).
  explicit FakeStatusNotifierWatcher(const std::string& busAddress = {}, int hosts = 1);
  ~FakeStatusNotifierWatcher();  // leaves the bus, and with it the name
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

  const std::vector<SniRegistration>& registrations() const { return _registrations; }
  // While set, registrations are recorded and answered with an error.
  bool refuse = false;
  // The registrations made by the connection `sender`.
  std::vector<SniRegistration> registrationsFrom(const std::string& sender) const;

  // A tray host registers or leaves: the count changes and the signal goes out (each leaving
  // host sends StatusNotifierHostUnregistered, whether others stay or not).
  void addHost();
  void removeHost();
  // How often IsStatusNotifierHostRegistered has been read.
  int hostReads() const { return _hostReads; }

 private:
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError** error, gpointer self);
  void emit(const char* signal, GVariant* parameters);

  std::vector<SniRegistration> _registrations;
  int _hosts;
  int _hostReads = 0;
  GDBusConnection* _connection = nullptr;
  guint _registration = 0;
};

// A throwaway session bus for the rest of the test program's life, so that names the tests
// own and items they register meet no other program. Sets DBUS_SESSION_BUS_ADDRESS.
void usePrivateSessionBus();

}  // namespace kelvara::testing
