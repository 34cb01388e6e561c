#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvara::testing {

// A reply as a tray host sees it: a value, or the error's D-Bus name and message.
struct HostReply {
  std::shared_ptr<GVariant> value;  // the reply's tuple; null on an error
  std::string errorName;
  std::string errorMessage;
  bool ok() const { return static_cast<bool>(value); }
  // The tuple printed with types, e.g. "(uint32 1, (0, @a{sv} {}, @av []))".
  std::string text() const;
  // The single value of a (v) reply, unwrapped, printed.
  std::string innerText() const;
};

// Plays the desktop's tray host on a session-bus connection of its own: calls the item's and
// the menu's methods at one bus name (without blocking the main loop, which may serve the
// tray) and counts the signals that name sends. `busAddress` empty: DBUS_SESSION_BUS_ADDRESS.
// For a spawned program, `itemOwner` is the name its registration carried.
class SniHost {
 public:
  explicit SniHost(std::string itemOwner, const std::string& busAddress = {});
  ~SniHost();
  SniHost(const SniHost&) = delete;
  SniHost& operator=(const SniHost&) = delete;

  // `parameters` may be floating (or null for none).
  HostReply call(const std::string& path, const std::string& interface, const std::string& method,
                 GVariant* parameters);
  HostReply getProperty(const std::string& path, const std::string& interface, const std::string& name);
  HostReply itemProperty(const std::string& name) {
    return getProperty("/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
  }
  HostReply menuCall(const std::string& method, GVariant* parameters) {
    return call("/MenuBar", "com.canonical.dbusmenu", method, parameters);
  }
  // Returns once every message the item's owner sent before has been handled here.
  void sync();

  // Signals from the item's owner since the start, by member ("PropertiesChanged", "NewIcon",
  // "LayoutUpdated"), with their bodies printed.
  int signalCount(const std::string& member) const;
  std::vector<std::string> signalBodies(const std::string& member) const;
  // The members of all those signals, in the order they arrived.
  const std::vector<std::string>& signalOrder() const { return _signalOrder; }

 private:
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                       GVariant* parameters, gpointer self);

  std::string _owner;
  GDBusConnection* _connection = nullptr;
  guint _subscription = 0;
  std::map<std::string, std::vector<std::string>> _signals;
  std::vector<std::string> _signalOrder;
};

}  // namespace kelvara::testing
