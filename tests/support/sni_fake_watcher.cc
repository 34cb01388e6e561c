#include "tests/support/sni_fake_watcher.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/session_bus_connection.h"

namespace kelvara::testing {
namespace {

constexpr char kName[] = "org.kde.StatusNotifierWatcher";
constexpr char kPath[] = "/StatusNotifierWatcher";

constexpr char kIntrospection[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)xml";

}  // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const std::string& busAddress)
    : _connection(connectToSessionBus(busAddress)) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!node) throw busFailure("Bad introspection data", error);
  static const GDBusInterfaceVTable vtable = {&FakeStatusNotifierWatcher::onMethodCall, nullptr, nullptr, {}};
  _registration = g_dbus_connection_register_object(_connection, kPath, node->interfaces[0], &vtable, this, nullptr,
                                                    &error);
  g_dbus_node_info_unref(node);
  if (!_registration) throw busFailure("Cannot export the watcher object", error);

  GVariant* reply =
      g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", kName, 4u /* do not queue */),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) throw busFailure("Cannot request the watcher's name", error);
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result != 1) throw std::runtime_error("Another connection owns org.kde.StatusNotifierWatcher");
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  if (_registration) g_dbus_connection_unregister_object(_connection, _registration);
  g_dbus_connection_close_sync(_connection, nullptr, nullptr);
  g_object_unref(_connection);
}

std::vector<SniRegistration> FakeStatusNotifierWatcher::registrationsFrom(const std::string& sender) const {
  std::vector<SniRegistration> found;
  for (const auto& registration : _registrations)
    if (registration.sender == sender) found.push_back(registration);
  return found;
}

void FakeStatusNotifierWatcher::onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                             const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                                             gpointer data) {
  auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
  const gchar* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  self->_registrations.push_back({sender ? sender : "", service});
  if (self->refuse) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  // On its way before the test goes on, so that the test's later calls reach the item after it.
  g_dbus_connection_flush_sync(self->_connection, nullptr, nullptr);
}

void usePrivateSessionBus() {
  // Kept up until the program ends; GTestDBus's own watcher process stops the daemon then.
  static GTestDBus* bus = [] {
    GTestDBus* started = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(started);
    return started;
  }();
  (void)bus;
}

}  // namespace kelvara::testing
