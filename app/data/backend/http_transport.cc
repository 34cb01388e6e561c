/*
 * Sends one HTTP request to the backend and hands the reply to a suspended coroutine. send()
 * builds a SoupMessage from the base address and the request, heap-allocates a PendingSend for it
 * and awaits a SendAwaiter, whose await_suspend starts the libsoup send. onSent runs on the main
 * loop, fills in the reply or the error and resumes the coroutine; await_resume then frees the
 * PendingSend and returns or rethrows.
 */
#include "app/data/backend/http_transport.h"

#include <libsoup/soup.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/base/log.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/web_address.h"

namespace kelvara {

namespace {

// A request on its way: the reply or failure, and the coroutine waiting for it.
struct PendingSend {
  SoupMessage* message = nullptr;
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
};

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingSend*>(data);
  GError* error = nullptr;
  // Gives the whole body, or null with `error` set when no reply came; a reply with any status,
  // 404 or 500 included, is not an error here.
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (!bytes) {
    pending->error = std::make_exception_ptr(TransportError(error ? error->message : "the request failed"));
    if (error) g_error_free(error);
  } else {
    HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(pending->message));
    const char* reason = soup_message_get_reason_phrase(pending->message);
    response.reason = reason ? reason : "";
    SoupMessageHeadersIter headers;
    // Each header line becomes its own pair in arrival order, so a name sent twice appears twice.
    soup_message_headers_iter_init(&headers, soup_message_get_response_headers(pending->message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&headers, &name, &value)) response.headers.emplace_back(name, value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty body can give null data with size 0; the empty literal keeps assign() off a null
    // pointer.
    response.body.assign(data ? data : "", size);
    g_bytes_unref(bytes);
    pending->response = std::move(response);
  }
  g_object_unref(std::exchange(pending->message, nullptr));
  // Already on the main loop and libsoup is done with the request: go on from here rather
  // than a main-loop turn later (a turn per request adds up over thousands of uploads).
  // The awaiter frees `pending`.
  const std::coroutine_handle<> waiter = pending->waiter;
  // `waiter` was copied out first because resuming runs await_resume, which deletes `pending`;
  // nothing may touch `pending` after this line.
  runGuarded("backend reply", [waiter] { waiter.resume(); });
}

// Sends when awaited and resumes the awaiter from the reply's callback.
struct SendAwaiter {
  SoupSession* session;
  GCancellable* cancellable;
  PendingSend* pending;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) noexcept {
    pending->waiter = h;
    // The waiter is stored before the send starts, so the reply's callback finds it set.
    soup_session_send_and_read_async(session, pending->message, G_PRIORITY_DEFAULT, cancellable, onSent, pending);
  }
  HttpResponse await_resume() {
    // Owning `pending` here frees it on both the rethrow path and the return path.
    std::unique_ptr<PendingSend> done(pending);
    if (done->error) std::rethrow_exception(done->error);
    return std::move(*done->response);
  }
};

bool isLoopbackHost(const char* host) {
  if (!host) return false;
  const std::string h(host);
  return h == "127.0.0.1" || h == "localhost" || h == "::1" || h == "[::1]";
}

}  // namespace

std::string checkedBackendAddress(const std::string& url) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    g_error_free(error);
    throw std::invalid_argument("SUPABASE_URL is not a valid address");
  }
  const std::string scheme = g_uri_get_scheme(uri);
  const bool loopback = isLoopbackHost(g_uri_get_host(uri));
  const bool hasHost = namesHost(uri);
  g_uri_unref(uri);
  if (!hasHost) throw std::invalid_argument("SUPABASE_URL has no host");
  if (scheme != "https" && !(scheme == "http" && loopback)) {
    throw std::invalid_argument("SUPABASE_URL must be an https address");
  }
  std::string trimmed = url;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return trimmed;
}

HttpTransport::HttpTransport(std::string baseUrl)
    : _baseUrl(std::move(baseUrl)), _session(soup_session_new()), _cancellable(g_cancellable_new()) {}

HttpTransport::~HttpTransport() {
  // Cancelling first makes sends still in flight end with an error from the cancellable.
  g_cancellable_cancel(_cancellable);
  g_object_unref(_cancellable);
  g_object_unref(_session);
}

Task<HttpResponse> HttpTransport::send(HttpRequest request) {
  const std::string url = _baseUrl + request.target();
  SoupMessage* message = soup_message_new(request.method.c_str(), url.c_str());
  // The address may carry secrets of the query: the error names the path only.
  if (!message) throw TransportError("cannot build a request for " + request.path);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers) {
    // Replace, not append: when a name appears twice in `request.headers`, the later value wins.
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (request.idempotent) soup_message_add_flags(message, SOUP_MESSAGE_IDEMPOTENT);
  if (request.body) {
    GBytes* body = g_bytes_new(request.body->data(), request.body->size());
    // Every body is sent as application/json; the GBytes copy of the text is unreffed here, the
    // message keeping its own reference.
    soup_message_set_request_body_from_bytes(message, "application/json", body);
    g_bytes_unref(body);
  }
  auto* pending = new PendingSend;
  pending->message = message;
  co_return co_await SendAwaiter{_session, _cancellable, pending};
}

}  // namespace kelvara
