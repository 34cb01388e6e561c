/*
 * Watches the session bus for a measured program's tray item. The constructor opens a private
 * connection and subscribes to NewToolTip from any sender; the callback only queues sender names.
 * waitUntilHosted runs the default main context and drains that queue. It keeps senders whose
 * process ID, asked of the bus daemon, is the given one, then asks the watcher whether it lists
 * that sender, and a one-shot timer sets a flag when the deadline passes. The destructor drops the
 * subscription before closing and releasing the connection.
 */
#include "bench/idle/tray_item_watch.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kelvara::bench {
namespace {

// Used both as the destination of the property read and as the interface whose property is read.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// One synchronous call; its reply or null.
GVariant* call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* replyType) {
  // Replies are checked against `replyType`, calls wait at most 5000 ms, and errors are dropped,
  // so every failure comes back as null.
  return g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

}  // namespace

TrayItemWatch::TrayItemWatch() {
  // A connection of its own: the shared one ends the probe (SIGTERM) if the bus goes away.
  GError* error = nullptr;
  // When no address is found, the error is set and `_bus` stays null, which the check below
  // reports.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address) {
    _bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  if (!_bus) {
    // "unknown" covers a null connection with no error set.
    const std::string message = error ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("no session bus: " + message);
  }
  // Null sender, path and argument match every item; `this` is the callback's data, so the
  // subscription must end before the object does, as the destructor ensures.
  _subscription = g_dbus_connection_signal_subscribe(_bus, nullptr, "org.kde.StatusNotifierItem", "NewToolTip",
                                                     nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     &TrayItemWatch::onToolTip, this, nullptr);
}

TrayItemWatch::~TrayItemWatch() {
  g_dbus_connection_signal_unsubscribe(_bus, _subscription);
  g_dbus_connection_close_sync(_bus, nullptr, nullptr);
  g_object_unref(_bus);
}

void TrayItemWatch::onToolTip(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                              GVariant*, gpointer self) {
  // Duplicates are kept; each is looked at once when the queue is drained.
  if (sender) static_cast<TrayItemWatch*>(self)->_announced.emplace_back(sender);
}

long TrayItemWatch::processOf(const std::string& sender) {
  GVariant* reply = call(_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", sender.c_str()), "(u)");
  // -1 never equals a process ID, so a sender whose owner cannot be found is skipped.
  if (!reply) return -1;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid;
}

// Watchers list an item by the name it registered, some with its object path after a slash.
bool TrayItemWatch::watcherLists(const std::string& sender) {
  GVariant* reply = call(_bus, kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "RegisteredStatusNotifierItems"), "(v)");
  if (!reply) return false;
  GVariant* items = nullptr;
  g_variant_get(reply, "(v)", &items);
  bool listed = false;
  // Any other property type leaves `listed` false.
  if (g_variant_is_of_type(items, G_VARIANT_TYPE("as"))) {
    GVariantIter iter;
    const gchar* item = nullptr;
    g_variant_iter_init(&iter, items);
    while (!listed && g_variant_iter_next(&iter, "&s", &item)) {
      const std::string entry = item;
      // A prefix test with the slash appended: ":1.42/StatusNotifierItem" matches sender ":1.42",
      // but ":1.420" does not.
      listed = entry == sender || entry.rfind(sender + "/", 0) == 0;
    }
  }
  g_variant_unref(items);
  g_variant_unref(reply);
  return listed;
}

std::string TrayItemWatch::waitUntilHosted(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  bool late = false;
  // Clamped at zero when the deadline has already passed, so the timer fires on the first
  // iteration.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const guint timer = g_timeout_add(
      static_cast<guint>(std::max<long long>(left.count(), 0)),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  std::optional<std::string> outcome;
  while (!outcome) {
    // Taking the queue and leaving it empty lets senders that arrive while these are checked wait
    // for the next pass.
    for (const std::string& sender : std::exchange(_announced, {})) {
      if (processOf(sender) != pid) continue;  // another program's item
      // The first sender of the right process decides: a watcher that does not list it is a final
      // answer, not retried.
      outcome = watcherLists(sender) ? "" : "the watcher does not list its tray item";
      break;
    }
    // Checked after the queue, so an item announced before the timer fired still counts as hosted.
    if (!outcome && late) outcome = "its tray item set no tooltip in time";
    if (!outcome) g_main_context_iteration(nullptr, TRUE);
  }
  // A timer that fired has already removed itself by returning G_SOURCE_REMOVE, so only a pending
  // one is removed here.
  if (!late) g_source_remove(timer);
  return *outcome;
}

}  // namespace kelvara::bench
