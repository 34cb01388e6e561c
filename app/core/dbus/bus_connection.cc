/*
 * Finds the session bus address and opens private bus connections, turning GLib's callback and
 * worker-thread styles into awaitable tasks. Each asynchronous function hands GLib a heap
 * Completion made from a local one; the GLib side settles it with a value or a busError exception,
 * and the coroutine awaits the local one. GLib errors reach callers as std::runtime_error through
 * busError, which also frees them.
 */
#include "app/core/dbus/bus_connection.h"

#include "app/base/completion.h"

namespace kelvara {

std::runtime_error busError(const std::string& what, GError* error) {
  std::string text = what;
  // A null error leaves just `what`, so callers can pass whatever GLib left in the out-parameter.
  if (error) {
    text += ": ";
    text += error->message;
    g_error_free(error);
  }
  return std::runtime_error(text);
}

std::string sessionBusAddress() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) throw busError("No session bus", error);
  std::string result = address;
  g_free(address);
  return result;
}

Task<std::string> lookUpSessionBusAddress(GCancellable* cancellable) {
  Completion<std::string> found;
  GTask* task = g_task_new(nullptr, cancellable, nullptr, nullptr);
  g_task_set_task_data(task, new Completion<std::string>(found),
                       [](gpointer data) { delete static_cast<Completion<std::string>*>(data); });
  // Runs on a pool thread, where the blocking lookup is allowed, with the cancellable that was
  // given to the task.
  g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable* cancelled) {
    auto* result = static_cast<Completion<std::string>*>(data);
    GError* error = nullptr;
    if (gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancelled, &error)) {
      result->setValue(std::string(address));
      g_free(address);
    } else {
      result->setError(std::make_exception_ptr(busError("No session bus", error)));
    }
  });
  g_object_unref(task);  // the pool keeps it until the lookup has run
  co_return co_await found;
}

Task<BusConnectionPtr> openBusConnection(std::string address, GCancellable* cancellable) {
  Completion<BusConnectionPtr> opened;
  // Client authentication plus the message-bus flag makes GIO register with the bus before the
  // connection is handed over.
  g_dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Taking ownership here deletes the heap Completion once it is settled, on success and on
        // failure alike.
        std::unique_ptr<Completion<BusConnectionPtr>> opened(static_cast<Completion<BusConnectionPtr>*>(data));
        GError* error = nullptr;
        if (GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error)) {
          opened->setValue(BusConnectionPtr(connection));
        } else {
          opened->setError(std::make_exception_ptr(busError("Cannot connect to the session bus", error)));
        }
      },
      new Completion<BusConnectionPtr>(opened));
  co_return co_await opened;
}

}  // namespace kelvara
