// The HTTP library's functions this program calls, opened on the first request (an update
// check or a backend call) instead of at start-up, where its libraries delayed the window.
#include <libsoup/soup.h>

#include "engine/lazy_library.h"

namespace {

// The library object is a function-local static, made on the first call to soup(); C++ makes that
// first construction thread-safe.
kelvara::engine::LazyLibrary& soup() {
  // Opened by its soname, the shared-object name that carries the major version.
  static kelvara::engine::LazyLibrary library("libsoup-3.0.so.0");
  return library;
}

}  // namespace

// Each line gives the library accessor, the return type, the function name, its parameter list and
// the arguments passed on. SOUP_SESSION(), used in the realtime socket, checks its cast through
// soup_session_get_type, so that symbol is listed too.
KELVARA_LAZY_FUNCTION(soup(), GType, soup_session_get_type, (void), ())
KELVARA_LAZY_FUNCTION(soup(), SoupSession*, soup_session_new, (void), ())
KELVARA_LAZY_FUNCTION(soup(), void, soup_session_send_and_read_async,
                      (SoupSession * session, SoupMessage* msg, int priority, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer data),
                      (session, msg, priority, cancellable, callback, data))
KELVARA_LAZY_FUNCTION(soup(), GBytes*, soup_session_send_and_read_finish,
                      (SoupSession * session, GAsyncResult* result, GError** error), (session, result, error))
KELVARA_LAZY_FUNCTION(soup(), void, soup_session_websocket_connect_async,
                      (SoupSession * session, SoupMessage* msg, const char* origin, char** protocols, int priority,
                       GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data),
                      (session, msg, origin, protocols, priority, cancellable, callback, data))
KELVARA_LAZY_FUNCTION(soup(), SoupWebsocketConnection*, soup_session_websocket_connect_finish,
                      (SoupSession * session, GAsyncResult* result, GError** error), (session, result, error))

KELVARA_LAZY_FUNCTION(soup(), SoupMessage*, soup_message_new, (const char* method, const char* uri), (method, uri))
KELVARA_LAZY_FUNCTION(soup(), SoupMessage*, soup_message_new_from_uri, (const char* method, GUri* uri),
                      (method, uri))
KELVARA_LAZY_FUNCTION(soup(), void, soup_message_add_flags, (SoupMessage * msg, SoupMessageFlags flags),
                      (msg, flags))
KELVARA_LAZY_FUNCTION(soup(), SoupStatus, soup_message_get_status, (SoupMessage * msg), (msg))
KELVARA_LAZY_FUNCTION(soup(), const char*, soup_message_get_reason_phrase, (SoupMessage * msg), (msg))
KELVARA_LAZY_FUNCTION(soup(), SoupMessageHeaders*, soup_message_get_request_headers, (SoupMessage * msg), (msg))
KELVARA_LAZY_FUNCTION(soup(), SoupMessageHeaders*, soup_message_get_response_headers, (SoupMessage * msg), (msg))
KELVARA_LAZY_FUNCTION(soup(), void, soup_message_set_request_body_from_bytes,
                      (SoupMessage * msg, const char* contentType, GBytes* bytes), (msg, contentType, bytes))
KELVARA_LAZY_FUNCTION(soup(), const char*, soup_message_headers_get_content_type,
                      (SoupMessageHeaders * headers, GHashTable** params), (headers, params))
KELVARA_LAZY_FUNCTION(soup(), void, soup_message_headers_replace,
                      (SoupMessageHeaders * headers, const char* name, const char* value), (headers, name, value))
KELVARA_LAZY_FUNCTION(soup(), void, soup_message_headers_iter_init,
                      (SoupMessageHeadersIter * iter, SoupMessageHeaders* headers), (iter, headers))
KELVARA_LAZY_FUNCTION(soup(), gboolean, soup_message_headers_iter_next,
                      (SoupMessageHeadersIter * iter, const char** name, const char** value), (iter, name, value))
KELVARA_LAZY_FUNCTION(soup(), GDateTime*, soup_date_time_new_from_http_string, (const char* date), (date))

KELVARA_LAZY_FUNCTION(soup(), void, soup_websocket_connection_close,
                      (SoupWebsocketConnection * connection, gushort code, const char* data), (connection, code, data))
KELVARA_LAZY_FUNCTION(soup(), SoupWebsocketState, soup_websocket_connection_get_state,
                      (SoupWebsocketConnection * connection), (connection))
KELVARA_LAZY_FUNCTION(soup(), void, soup_websocket_connection_send_text,
                      (SoupWebsocketConnection * connection, const char* text), (connection, text))
KELVARA_LAZY_FUNCTION(soup(), void, soup_websocket_connection_set_max_incoming_payload_size,
                      (SoupWebsocketConnection * connection, guint64 size), (connection, size))
