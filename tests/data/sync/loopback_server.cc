/*
 * Runs a libsoup HTTP server on a loopback port chosen by the system, inside the test process. One
 * catch-all handler records every request in `requests`, then looks up a route by exact method and
 * path and falls back to a 404 JSON body when none matches. A reply marked `hold` pauses its
 * message and waits in `_held` until `release()` sends it; the destructor releases before
 * disconnecting, so no held message outlives the server. Routes, the request log and the held list
 * all live on the object whose address the handler receives.
 */
#include "tests/data/sync/loopback_server.h"

#include <libsoup/soup.h>

#include <cctype>
#include <stdexcept>

namespace kelvara::testing {

LoopbackServer::LoopbackServer() : _server(soup_server_new(nullptr, nullptr)) {
  // A null path makes the handler catch every path. The lambda only adapts libsoup's callback to
  // `handle`, passing `this` as user data, so the object must stay at this address, which is why
  // copying is deleted.
  soup_server_add_handler(
      _server, nullptr,
      [](SoupServer* server, SoupServerMessage* message, const char* path, GHashTable*,
         gpointer self) { handle(server, message, path, nullptr, self); },
      this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("loopback server: " + text);
  }
  // The real port is known only after listening, so it is read back from the first listening URI
  // and the list is freed with its references.
  GSList* uris = soup_server_get_uris(_server);
  auto* uri = static_cast<GUri*>(uris->data);
  _url = "http://127.0.0.1:" + std::to_string(g_uri_get_port(uri));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer() {
  // Held requests are answered and unpaused before the server is disconnected and unreferenced.
  release();
  soup_server_disconnect(_server);
  g_object_unref(_server);
}

void LoopbackServer::on(const std::string& method, const std::string& path, Route route) {
  _routes[{method, path}] = std::move(route);
}

void LoopbackServer::release() {
  // The held list is taken out before the loop, so the loop walks a list that nothing else appends
  // to while replies are sent.
  auto held = std::move(_held);
  _held.clear();
  for (auto& [message, reply] : held) {
    reply.hold = false;
    respond(message, reply);
    // Unpausing comes after the status and body are set, so the message resumes with the canned
    // reply in place.
    soup_server_message_unpause(message);
  }
}

std::vector<ReceivedRequest> LoopbackServer::requestsTo(const std::string& path) const {
  std::vector<ReceivedRequest> found;
  for (const auto& request : requests) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

void LoopbackServer::handle(SoupServer*, SoupServerMessage* message, const char* path, void*,
                            void* data) {
  auto* self = static_cast<LoopbackServer*>(data);
  ReceivedRequest request;
  request.method = soup_server_message_get_method(message);
  request.path = path;
  if (const char* query = g_uri_get_query(soup_server_message_get_uri(message))) {
    request.query = query;
  }
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string lower(name);
    // Names are lower-cased so tests can look up e.g. `prefer` whatever casing the client used; a
    // repeated header keeps only its last value.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.headers[lower] = value;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  // Flattening yields the whole body as one buffer; an empty body can give a null pointer, hence
  // the empty-string fallback before `assign`.
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  request.body.assign(raw ? raw : "", size);
  g_bytes_unref(bytes);
  if (GSocketAddress* remote = soup_server_message_get_remote_address(message)) {
    gchar* text = g_socket_connectable_to_string(G_SOCKET_CONNECTABLE(remote));
    request.peer = text ? text : "";
    g_free(text);
  }
  // Recorded before routing, so unrouted (404) and held requests also appear in `requests`.
  self->requests.push_back(request);

  CannedReply reply{404, R"({"code":"PGRST205","message":"no route in the test server"})"};
  auto route = self->_routes.find({request.method, request.path});
  if (route != self->_routes.end()) reply = route->second(request);
  // A held reply is not sent: the message is paused and kept with its reply until `release()`.
  if (reply.hold) {
    soup_server_message_pause(message);
    self->_held.emplace_back(message, reply);
    return;
  }
  self->respond(message, reply);
}

void LoopbackServer::respond(SoupServerMessage* message, const CannedReply& reply) {
  soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
  // With an empty body only the status is set, and no content type is sent.
  if (!reply.body.empty()) {
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
  }
}

}  // namespace kelvara::testing
