/*
 * Opens test D-Bus connections and turns GLib errors into exceptions: connectToSessionBus picks
 * the address, connects synchronously and throws through busFailure, which takes the GError and
 * frees it.
 */
#include "tests/support/session_bus_connection.h"

#include <cstdlib>

namespace kelvara::testing {

std::runtime_error busFailure(const std::string& what, GError* error) {
  std::string text = what + ": " + (error ? error->message : "unknown");
  if (error) g_error_free(error);
  return std::runtime_error(text);
}

GDBusConnection* connectToSessionBus(const std::string& busAddress) {
  const char* address = busAddress.empty() ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : busAddress.c_str();
  if (!address) throw std::runtime_error("DBUS_SESSION_BUS_ADDRESS is not set (run under dbus-run-session)");
  GError* error = nullptr;
  // Client authentication plus message-bus mode makes the new connection register with the bus and
  // get its own unique name, apart from GIO's shared session connection.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) throw busFailure("Cannot connect to the session bus", error);
  return connection;
}

}  // namespace kelvara::testing
