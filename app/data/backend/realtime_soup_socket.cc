/*
 * Implements RealtimeSocket on libsoup: the constructor starts an asynchronous WebSocket connect,
 * `onConnected` takes over the connection and hooks its "message" and "closed" signals, and
 * `finish` reports the end once. A heap `PendingConnect` links the connect callback to its socket,
 * so a socket closed or destroyed before the connect completes only clears the link, and the late
 * result is dropped. `release` is the one teardown path, shared by close(), the end of the
 * connection and the destructor; after it no callback reaches the object.
 */
#include "app/data/backend/realtime_soup_socket.h"

#include <libsoup/soup.h>

#include <utility>

#include "app/base/log.h"

namespace kelvara {

namespace {

// 16 * 1024 * 1024 = 16,777,216 bytes, applied to each connection in adopt().
constexpr guint64 kMaxIncomingPayload = 16 * 1024 * 1024;

// libsoup wants the http(s) form of the address; it asks for the upgrade itself.
std::string httpFormOf(const std::string& address) {
  if (address.rfind("wss://", 0) == 0) return "https://" + address.substr(6);
  if (address.rfind("ws://", 0) == 0) return "http://" + address.substr(5);
  return address;
}

class SoupRealtimeSocket;

// Lives until libsoup's connect callback has run, which may be after the socket is gone.
struct PendingConnect {
  // Cleared by release() when the socket goes first; onConnected then only disposes of what
  // arrived.
  SoupRealtimeSocket* owner;
};

class SoupRealtimeSocket final : public RealtimeSocket {
 public:
  SoupRealtimeSocket(const std::string& address, Handlers handlers)
      : _handlers(std::move(handlers)), _session(soup_session_new()), _cancellable(g_cancellable_new()) {
    SoupMessage* message = soup_message_new("GET", httpFormOf(address).c_str());
    // Null when libsoup cannot make a message of the address; the idle source id is kept so
    // release() can remove it if the socket is closed or destroyed before it fires.
    if (!message) {
      // Reported on the loop, as a failed connection would be.
      _pendingFailure = g_idle_add(
          [](gpointer data) -> gboolean {
            auto* self = static_cast<SoupRealtimeSocket*>(data);
            // Cleared before finish(), so release() does not remove a source that removes itself
            // by returning G_SOURCE_REMOVE.
            self->_pendingFailure = 0;
            self->finish();
            return G_SOURCE_REMOVE;
          },
          this);
      return;
    }
    // Freed only in onConnected; the socket keeps this pointer just to clear `owner` in release().
    _pending = new PendingConnect{this};
    soup_session_websocket_connect_async(_session, message, nullptr, nullptr, G_PRIORITY_DEFAULT,
                                         _cancellable, onConnected, _pending);
    // Drops the constructor's own reference to the message.
    g_object_unref(message);
  }

  // release() disconnects the signals and cancels the connect before the session and cancellable
  // are freed, so nothing calls into this object afterwards.
  ~SoupRealtimeSocket() override {
    release();
    g_object_unref(_cancellable);
    g_object_unref(_session);
  }

  void sendText(const std::string& text) override {
    // Text sent before the connection opens or after it is released is dropped; there is no queue.
    if (_connection && soup_websocket_connection_get_state(_connection) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_send_text(_connection, text.c_str());
    }
  }

  void close() override {
    // Clearing the handlers first means close() never leads to `closed`, and the captured state is
    // freed now.
    _handlers = {};
    release();
  }

 private:
  static void onConnected(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingConnect*>(data);
    GError* error = nullptr;
    SoupWebsocketConnection* connection =
        soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    // Read before the delete; this callback is the only owner of `pending`.
    SoupRealtimeSocket* owner = pending->owner;
    delete pending;
    // Freed unread; a failure is seen only as a null connection.
    if (error) {
      // The text may quote the address, which carries the key: not logged.
      g_error_free(error);
    }
    // A null owner means release() ran; a connection that still arrived is closed and its
    // reference dropped.
    if (!owner) {
      if (connection) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
        g_object_unref(connection);
      }
      return;
    }
    // Cleared so a later release() neither cancels again nor touches the freed PendingConnect.
    owner->_pending = nullptr;
    if (!connection) {
      owner->finish();
      return;
    }
    owner->adopt(connection);
  }

  static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    auto* self = static_cast<SoupRealtimeSocket*>(data);
    // Binary frames are ignored, as is any message once the handlers have been cleared.
    if (type != SOUP_WEBSOCKET_DATA_TEXT || !self->_handlers.text) return;
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
    const std::string text(bytes ? bytes : "", size);
    // A copy, so the handler stays alive if it calls close() or destroys the socket, which resets
    // `_handlers`; `self` is not touched after it.
    auto handler = self->_handlers.text;
    runGuarded("Realtime message", [&] { handler(text); });
  }

  static void onClosed(SoupWebsocketConnection*, gpointer data) {
    static_cast<SoupRealtimeSocket*>(data)->finish();
  }

  void adopt(SoupWebsocketConnection* connection) {
    _connection = connection;
    // Raises libsoup's limit so that large text messages are accepted.
    soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxIncomingPayload);
    // libsoup's own keep-alive stays off: the feed's heartbeat covers a dead peer.
    _messageHandler = g_signal_connect(connection, "message", G_CALLBACK(onMessage), this);
    // Both ids are kept for release() to disconnect.
    _closedHandler = g_signal_connect(connection, "closed", G_CALLBACK(onClosed), this);
    if (auto opened = _handlers.opened) runGuarded("Realtime open", opened);
  }

  // Reports the end once, then stops every callback.
  void finish() {
    // Moved out before clearing, so a second finish() finds no handler; release() runs before the
    // call, so the handler may destroy the socket.
    auto closed = std::move(_handlers.closed);
    _handlers = {};
    release();
    if (closed) runGuarded("Realtime close", closed);
  }

  // Repeat calls do nothing: each step clears its own field. The order is the idle failure, then
  // the pending connect, then the open connection.
  void release() {
    if (_pendingFailure) {
      g_source_remove(_pendingFailure);
      _pendingFailure = 0;
    }
    if (_pending) {
      _pending->owner = nullptr;
      _pending = nullptr;
      // Cancelling makes the connect finish; its callback still runs and frees the PendingConnect.
      g_cancellable_cancel(_cancellable);
    }
    if (!_connection) return;
    SoupWebsocketConnection* connection = std::exchange(_connection, nullptr);
    g_signal_handler_disconnect(connection, _messageHandler);
    g_signal_handler_disconnect(connection, _closedHandler);
    // Already closed: there is no handshake to wait for, so the reference is dropped now.
    if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_CLOSED) {
      g_object_unref(connection);
      return;
    }
    // Kept until the closing handshake is over, so what was queued before still goes out.
    g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer) {
                       // Drops the last reference once the handshake ends; it takes no user data
                       // because the socket may already be gone.
                       g_object_unref(c);
                     }),
                     nullptr);
    // The socket's own "closed" handler is disconnected, so this close leads to no finish() and no
    // `closed` report.
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }

  Handlers _handlers;
  SoupSession* _session;
  GCancellable* _cancellable;
  PendingConnect* _pending = nullptr;
  SoupWebsocketConnection* _connection = nullptr;
  gulong _messageHandler = 0;
  gulong _closedHandler = 0;
  guint _pendingFailure = 0;
};

}  // namespace

// Each call of the returned factory makes a new socket, which starts connecting in its
// constructor.
RealtimeSocketFactory soupRealtimeSocketFactory() {
  return [](const std::string& address, RealtimeSocket::Handlers handlers) -> std::unique_ptr<RealtimeSocket> {
    return std::make_unique<SoupRealtimeSocket>(address, std::move(handlers));
  };
}

}  // namespace kelvara
