#pragma once

#include <gio/gio.h>

#include <stdexcept>
#include <string>

namespace kelvara::testing {

// `what` followed by ": " and the error's message (or "unknown"); frees the error.
std::runtime_error busFailure(const std::string& what, GError* error);

// A message-bus connection of its own to `address`, or to DBUS_SESSION_BUS_ADDRESS when it is
// empty, opened synchronously (fakes and probes set themselves up before the test's loop
// runs). Raises when there is no bus.
GDBusConnection* connectToSessionBus(const std::string& address = {});

}  // namespace kelvara::testing
