// The HTTP library's streaming calls the update check makes (a body read in pieces, so that
// its size can be capped), opened with the rest of the library on the first request.
#include <libsoup/soup.h>

#include "engine/lazy_library.h"

namespace {

kelvara::engine::LazyLibrary& soup() {
  static kelvara::engine::LazyLibrary library("libsoup-3.0.so.0");
  return library;
}

}  // namespace

KELVARA_LAZY_FUNCTION(soup(), void, soup_session_send_async,
                      (SoupSession * session, SoupMessage* msg, int priority, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer data),
                      (session, msg, priority, cancellable, callback, data))
KELVARA_LAZY_FUNCTION(soup(), GInputStream*, soup_session_send_finish,
                      (SoupSession * session, GAsyncResult* result, GError** error), (session, result, error))
KELVARA_LAZY_FUNCTION(soup(), const char*, soup_message_headers_get_one,
                      (SoupMessageHeaders * headers, const char* name), (headers, name))
