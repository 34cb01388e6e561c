#pragma once

#include <string>

#include "app/base/task.h"
#include "app/data/backend/http_request.h"

typedef struct _SoupSession SoupSession;
typedef struct _GCancellable GCancellable;

namespace kelvara {

// One HTTP session to the backend's base address over libsoup on the GLib main loop, TLS
// certificates verified. Requests in flight are cancelled when it is destroyed. No retries.
class HttpTransport {
 public:
  explicit HttpTransport(std::string baseUrl);
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;
  ~HttpTransport();

  // The reply, whatever its status; a request that gets none raises TransportError with the
  // GLib text.
  Task<HttpResponse> send(HttpRequest request);

 private:
  std::string _baseUrl;
  SoupSession* _session;
  GCancellable* _cancellable;
};

// Checks a backend address: https, or http to a loopback host (the local stand-in of tests).
// Raises std::invalid_argument with a clear text otherwise. Gives it without a trailing "/".
std::string checkedBackendAddress(const std::string& url);

}  // namespace kelvara
