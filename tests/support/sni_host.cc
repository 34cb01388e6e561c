/*
 * Drives a D-Bus peer from a test the way a tray host would. The constructor opens a session-bus
 * connection of its own and subscribes to every signal from the item's owner, recording each body
 * by member name and each member in arrival order. call() starts an asynchronous method call and
 * runs the main loop until its callback fills a reply held on the stack. getProperty() wraps
 * Properties.Get. sync() pings the owner and then drains pending events, so signals sent before
 * the ping are recorded before a test reads them. The destructor unsubscribes, then closes and
 * releases the connection.
 */
#include "tests/support/sni_host.h"

#include <stdexcept>

#include "tests/support/notify_main_loop.h"
#include "tests/support/session_bus_connection.h"

namespace kelvara::testing {
namespace {

// Takes over the caller's single reference: the deleter unrefs once, when the last copy of the
// pointer goes, so copies of a HostReply share one variant.
std::shared_ptr<GVariant> hold(GVariant* value) {
  return std::shared_ptr<GVariant>(value, [](GVariant* v) { g_variant_unref(v); });
}

std::string print(GVariant* value) {
  // TRUE adds type annotations, which is what yields text such as "uint32 1" and "@a{sv} {}" in
  // expected strings.
  gchar* text = g_variant_print(value, TRUE);
  std::string result = text;
  g_free(text);
  return result;
}

}  // namespace

// The error name is empty when the error did not come from the peer, so such a reply prints as
// "error ".
std::string HostReply::text() const { return value ? print(value.get()) : "error " + errorName; }

std::string HostReply::innerText() const {
  // Errors and replies of any other shape fall back to text(), so this can be used on any reply.
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(v)"))) return text();
  GVariant* inner = nullptr;
  // Extracting with "v" hands back a new reference to the boxed value, which is released once it
  // has been printed.
  g_variant_get(value.get(), "(v)", &inner);
  std::string result = print(inner);
  g_variant_unref(inner);
  return result;
}

SniHost::SniHost(std::string itemOwner, const std::string& busAddress) : _owner(std::move(itemOwner)) {
  _connection = connectToSessionBus(busAddress);
  // Only the sender is filtered; a null interface, member and path catch every signal that name
  // sends. `this` is the callback data, so the host must stay at one address, which the deleted
  // copy operations help keep.
  _subscription = g_dbus_connection_signal_subscribe(_connection, _owner.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, &SniHost::onSignal, this, nullptr);
}

SniHost::~SniHost() {
  // Unsubscribing before the close stops onSignal from being called with a pointer to a host that
  // is being destroyed.
  g_dbus_connection_signal_unsubscribe(_connection, _subscription);
  g_dbus_connection_close_sync(_connection, nullptr, nullptr);
  g_object_unref(_connection);
}

HostReply SniHost::call(const std::string& path, const std::string& interface, const std::string& method,
                        GVariant* parameters) {
  // The callback writes into this stack object through a raw pointer; call() waits for `done`
  // before returning the reply.
  struct Pending {
    bool done = false;
    HostReply reply;
  } pending;
  // A timeout of -1 selects GDBus's default timeout. A floating `parameters` is consumed by the
  // call.
  g_dbus_connection_call(
      _connection, _owner.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        if (GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
          pending->reply.value = hold(value);
        } else {
          // The peer's error name is read before stripping, because stripping removes it from the
          // message. For example, "GDBus.Error:org.freedesktop.DBus.Error.UnknownMethod: No such
          // method" gives the name "org.freedesktop.DBus.Error.UnknownMethod" and the message "No
          // such method".
          gchar* name = g_dbus_error_get_remote_error(error);
          pending->reply.errorName = name ? name : "";
          g_free(name);
          g_dbus_error_strip_remote_error(error);
          pending->reply.errorMessage = error->message;
          g_error_free(error);
        }
        // Set only after the reply is complete, because the waiting loop returns as soon as it
        // sees this flag.
        pending->done = true;
      },
      &pending);
  if (!spinUntil([&] { return pending.done; })) throw std::runtime_error("No reply to " + method);
  return pending.reply;
}

HostReply SniHost::getProperty(const std::string& path, const std::string& interface, const std::string& name) {
  return call(path, "org.freedesktop.DBus.Properties", "Get",
              g_variant_new("(ss)", interface.c_str(), name.c_str()));
}

void SniHost::sync() {
  // Messages from one sender arrive in order: once the owner's reply is here, so is every
  // signal it sent before; the spin lets their handlers run.
  call("/", "org.freedesktop.DBus.Peer", "Ping", nullptr);
  // The FALSE argument makes each iteration non-blocking. It returns TRUE while it dispatched
  // something, so the loop ends as soon as nothing is pending.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A member gets a map entry only when its first signal arrives, so a member never seen counts 0.
int SniHost::signalCount(const std::string& member) const {
  const auto found = _signals.find(member);
  return found == _signals.end() ? 0 : static_cast<int>(found->second.size());
}

std::vector<std::string> SniHost::signalBodies(const std::string& member) const {
  const auto found = _signals.find(member);
  return found == _signals.end() ? std::vector<std::string>{} : found->second;
}

void SniHost::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                       GVariant* parameters, gpointer data) {
  auto* self = static_cast<SniHost*>(data);
  // Bodies are printed with types as they arrive, and an empty body is recorded as "()".
  self->_signals[member].push_back(parameters ? print(parameters) : "()");
  self->_signalOrder.push_back(member);
}

}  // namespace kelvara::testing
