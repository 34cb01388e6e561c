/*
 * Plays the desktop's StatusNotifierWatcher for tests on a D-Bus connection of its own. The
 * constructor connects, exports one object with method and property handlers bound to this
 * instance, then claims the well-known name; the destructor unexports and closes. onMethodCall
 * appends each registration in arrival order, and onGetProperty answers from that list and the
 * host count, which addHost and removeHost change while emitting the matching signal. Replies and
 * signals are flushed at once so the program under test sees them before the test's next step.
 */
#include "tests/support/sni_fake_watcher.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/session_bus_connection.h"

namespace kelvara::testing {
namespace {

constexpr char kName[] = "org.kde.StatusNotifierWatcher";
constexpr char kPath[] = "/StatusNotifierWatcher";

// Only the first interface of this node is exported; its signals are listed for introspection and
// sent through emit.
constexpr char kIntrospection[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

}  // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const std::string& busAddress, int hosts)
    : _hosts(hosts), _connection(connectToSessionBus(busAddress)) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!node) throw busFailure("Bad introspection data", error);
  // The set-property slot stays empty, matching the read-only access of every declared property.
  static const GDBusInterfaceVTable vtable = {&FakeStatusNotifierWatcher::onMethodCall,
                                              &FakeStatusNotifierWatcher::onGetProperty, nullptr, {}};
  // `this` is the user data each handler casts back, so the watcher must stay at this address
  // until the destructor unregisters it; the registration holds its own reference to the interface
  // info, so the node can be released right after.
  _registration = g_dbus_connection_register_object(_connection, kPath, node->interfaces[0], &vtable, this, nullptr,
                                                    &error);
  g_dbus_node_info_unref(node);
  if (!_registration) throw busFailure("Cannot export the watcher object", error);

  // The name is requested only after export, so a client reacting to the new owner already finds
  // the object at kPath.
  GVariant* reply =
      g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", kName, 4u /* do not queue */),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) throw busFailure("Cannot request the watcher's name", error);
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // Under the D-Bus spec, 1 means primary owner; with queuing off, any other reply is treated as
  // the name being held elsewhere.
  if (result != 1) throw std::runtime_error("Another connection owns org.kde.StatusNotifierWatcher");
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  if (_registration) g_dbus_connection_unregister_object(_connection, _registration);
  // Closing the connection also gives up the well-known name; errors from the close are ignored.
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
  // The "&s" format borrows the string from `parameters`; it is copied into a std::string by the
  // push_back below before the handler returns.
  g_variant_get(parameters, "(&s)", &service);
  // A null sender is stored as an empty string, and the call is recorded even when it is then
  // refused.
  self->_registrations.push_back({sender ? sender : "", service});
  if (self->refuse) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->emit("StatusNotifierItemRegistered", g_variant_new("(s)", service));
  }
  // On its way before the test goes on, so that the test's later calls reach the item after it.
  g_dbus_connection_flush_sync(self->_connection, nullptr, nullptr);
}

GVariant* FakeStatusNotifierWatcher::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                   const gchar* property, GError** error, gpointer data) {
  auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
  const std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") {
    ++self->_hostReads;
    // Each read is counted; the answer is true while the count is above zero.
    return g_variant_new_boolean(self->_hosts > 0);
  }
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    // While refusing, the list reads empty even though the calls stay recorded.
    if (!self->refuse)
      for (const auto& registration : self->_registrations) g_variant_builder_add(&items, "s", registration.service.c_str());
    return g_variant_builder_end(&items);
  }
  // An unknown property gets an error and no value.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

void FakeStatusNotifierWatcher::addHost() {
  ++_hosts;
  emit("StatusNotifierHostRegistered", nullptr);
}

void FakeStatusNotifierWatcher::removeHost() {
  // Throws rather than letting the count go below zero or sending the signal.
  if (_hosts == 0) throw std::logic_error("no tray host is registered");
  --_hosts;
  emit("StatusNotifierHostUnregistered", nullptr);
}

void FakeStatusNotifierWatcher::emit(const char* signal, GVariant* parameters) {
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(_connection, nullptr, kPath, kName, signal, parameters, &error))
    throw busFailure(std::string("Cannot send ") + signal, error);
  // Flushed so the signal is on the wire before the caller goes on to its next check.
  g_dbus_connection_flush_sync(_connection, nullptr, nullptr);
}

// The function-local static runs the setup only on the first call; later calls reuse that bus.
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
