#pragma once

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/base/task.h"

namespace kelvara {

struct BusConnectionUnref {
  void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
};
using BusConnectionPtr = std::unique_ptr<GDBusConnection, BusConnectionUnref>;

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// `what` followed by ": " and the error's message; frees the error.
std::runtime_error busError(const std::string& what, GError* error);

// The session bus's address. Raises when there is none. May block (finding the bus can
// start a helper program): on the UI thread use lookUpSessionBusAddress.
std::string sessionBusAddress();
// sessionBusAddress() on a worker thread of GLib's pool; the UI loop runs meanwhile.
Task<std::string> lookUpSessionBusAddress(GCancellable* cancellable);

// A message-bus connection of our own to `address` (never the process's shared one), opened
// without blocking the loop. Raises when the bus cannot be reached.
Task<BusConnectionPtr> openBusConnection(std::string address, GCancellable* cancellable);

}  // namespace kelvara
