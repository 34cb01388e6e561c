/*
 * Plays the desktop notification server on the session bus for tests. The constructor exports an
 * object described by the XML interface, then asks for the well-known name without queueing, and
 * throws if the name is taken. Each Notify call is parsed into a RecordedNotify and kept. It is
 * answered with the next id from Options.firstId, or with a D-Bus error while refusing is on. The
 * emit methods send signals and then make a blocking call to the bus, so the signals are on their
 * way before the test goes on. BusStranger sends the same signal from a separate connection that
 * does not own the name.
 */
#include "tests/support/notify_fake_server.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/session_bus_connection.h"

namespace kelvara::testing {
namespace {

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

constexpr char kIntrospection[] = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// The reply to this blocking call to the bus comes after the bus has received the messages this
// connection sent earlier, so signals emitted just before it have left.
void roundTrip(GDBusConnection* connection) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetId", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) throw busFailure("Bus round trip failed", error);
  g_variant_unref(reply);
}

// The connection is closed synchronously before the last reference is dropped.
void closeConnection(GDBusConnection* connection) {
  if (!connection) return;
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

}  // namespace

FakeNotificationServer::FakeNotificationServer() : FakeNotificationServer(Options{}) {}

FakeNotificationServer::FakeNotificationServer(Options options)
    : _options(std::move(options)), _nextId(_options.firstId), _connection(connectToSessionBus()) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!node) throw busFailure("Bad introspection data", error);
  // The vtable is static because GDBus keeps a pointer to it. `this` is passed as user data, so
  // the server must outlive its registration, which the destructor removes.
  static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::onMethodCall, nullptr, nullptr, {}};
  _registration = g_dbus_connection_register_object(
      _connection, kPath, g_dbus_node_info_lookup_interface(node, kInterface), &vtable, this, nullptr, &error);
  // The registration keeps its own reference to the interface info, so the parsed node can be
  // released here.
  g_dbus_node_info_unref(node);
  if (!_registration) throw busFailure("Cannot export the server object", error);

  GVariant* reply =
      g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", kName, 4u /* do not queue */),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) throw busFailure("Cannot request the server's name", error);
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // A reply of 1 is the primary-owner code; any other reply means this connection did not get the
  // name.
  if (result != 1) throw std::runtime_error("Another connection owns org.freedesktop.Notifications");
}

FakeNotificationServer::~FakeNotificationServer() {
  // The object is unregistered before the name is released and the connection closed. Errors from
  // ReleaseName are ignored.
  if (_registration) g_dbus_connection_unregister_object(_connection, _registration);
  // Released by name first, so that the bus has let it go before a next server asks for it.
  GVariant* reply = g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", kName),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  closeConnection(_connection);
}

void FakeNotificationServer::onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                          const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                          gpointer data) {
  auto* self = static_cast<FakeNotificationServer*>(data);
  const std::string name = method;
  if (name == "Notify") {
    RecordedNotify call;
    call.sender = sender ? sender : "";
    // The signature is kept as sent, so tests can check the argument types of the call.
    call.signature = g_variant_get_type_string(parameters);
    const gchar *appName, *appIcon, *summary, *body;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    // The "&s" strings are borrowed from `parameters` and copied into the record. The actions
    // iterator and the hints variant are new references, freed below.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &appName, &call.replacesId, &appIcon, &summary, &body, &actions,
                  &hints, &call.expireTimeout);
    call.appName = appName;
    call.appIcon = appIcon;
    call.summary = summary;
    call.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
    g_variant_iter_free(actions);
    // The hints are kept as printed text with type annotations, not as a variant.
    gchar* printed = g_variant_print(hints, TRUE);
    call.hints = printed;
    g_free(printed);
    g_variant_unref(hints);
    // The call is recorded before the answer, so a refused Notify still appears in the list.
    self->_notifications.push_back(std::move(call));
    if (self->_refuseNotify) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "Refused");
    } else {
      // Each accepted call takes the next id: with firstId 1, the first two calls get 1 and 2.
      // Refused calls use no id.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", self->_nextId++));
    }
  } else if (name == "GetCapabilities") {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    // Only the capabilities listed in the options are reported, in their given order.
    for (const auto& capability : self->_options.capabilities) g_variant_builder_add(&list, "s", capability.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
  } else {
    // CloseNotification and any other method get an empty reply. Nothing is recorded for them.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void FakeNotificationServer::emitActionInvoked(uint32_t id, const std::string& actionKey) {
  g_dbus_connection_emit_signal(_connection, nullptr, kPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", id, actionKey.c_str()), nullptr);
  sync();
}

void FakeNotificationServer::emitNotificationClosed(uint32_t id, uint32_t reason) {
  g_dbus_connection_emit_signal(_connection, nullptr, kPath, kInterface, "NotificationClosed",
                                g_variant_new("(uu)", id, reason), nullptr);
  sync();
}

void FakeNotificationServer::sync() { roundTrip(_connection); }

BusStranger::BusStranger() : _connection(connectToSessionBus()) {}

BusStranger::~BusStranger() { closeConnection(_connection); }

void BusStranger::emitActionInvoked(std::optional<std::string> destination, uint32_t id) {
  // With no destination the signal is broadcast; with one it goes only to that bus name. The
  // action key is always "default".
  g_dbus_connection_emit_signal(_connection, destination ? destination->c_str() : nullptr, kPath, kInterface,
                                "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
  sync();
}

void BusStranger::sync() { roundTrip(_connection); }

}  // namespace kelvara::testing
