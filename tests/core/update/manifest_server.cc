#include "tests/core/update/manifest_server.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace kelvara::testing {

namespace {

// Resolves test data files against KELVARA_SOURCE_DIR. It throws when the variable is unset, so
// building an https server or asking for trustedCertificates() fails with that message.
std::string testFile(const std::string& name) {
  const char* source = std::getenv("KELVARA_SOURCE_DIR");
  if (!source) throw std::runtime_error("KELVARA_SOURCE_DIR is not set");
  return std::string(source) + "/tests/core/update/" + name;
}

}  // namespace

std::string ManifestServer::trustedCertificates() { return testFile("loopback_cert.pem"); }

ManifestServer::ManifestServer(Scheme scheme) {
  GError* error = nullptr;
  // The certificate is built from the PEM certificate file and a separate key file. The server
  // keeps its own reference to it, which is why the local one is released just after.
  if (scheme == Scheme::https) {
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(
        trustedCertificates().c_str(), testFile("loopback_key.pem").c_str(), &error);
    if (!certificate) {
      const std::string text = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot read the loopback certificate: " + text);
    }
    _server = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
  } else {
    _server = soup_server_new(nullptr, nullptr);
  }
  // A null path registers the handler for every path. It receives `this` as its data, so the
  // destructor has to stop the server before the object goes away.
  soup_server_add_handler(_server, nullptr, &ManifestServer::handle, this, nullptr);
  const auto listen = static_cast<SoupServerListenOptions>(
      SOUP_SERVER_LISTEN_IPV4_ONLY | (scheme == Scheme::https ? SOUP_SERVER_LISTEN_HTTPS : 0));
  if (!soup_server_listen_local(_server, 0, listen, &error)) {
    const std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot listen: " + text);
  }
  GSList* uris = soup_server_get_uris(_server);
  // The port comes from the first listening URI the server reports, since the chosen port is known
  // only after listening.
  _baseUrl = std::string(scheme == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

ManifestServer::~ManifestServer() {
  // Disconnecting closes the listening sockets before the last reference is dropped.
  soup_server_disconnect(_server);
  g_object_unref(_server);
}

void ManifestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  auto* server = static_cast<ManifestServer*>(self);
  GUri* uri = soup_server_message_get_uri(message);
  // For example "GET /latest/manifest.json", or "GET /latest/manifest.json?a=1" when the request
  // has a query.
  std::string line = std::string(soup_server_message_get_method(message)) + " " + path;
  if (const char* query = g_uri_get_query(uri)) line += std::string("?") + query;
  server->requests.push_back(line);
  if (server->hold) {
    // A paused message stays open without a response until it is unpaused in release().
    soup_server_message_pause(message);
    server->_held.push_back(message);
    return;
  }
  server->answer(message);
}

void ManifestServer::release() {
  hold = false;
  // std::exchange empties _held before any answer is sent. Each response is set before its
  // unpause, so libsoup sends that reply.
  for (SoupServerMessage* message : std::exchange(_held, {})) {
    answer(message);
    soup_server_message_unpause(message);
  }
}

void ManifestServer::answer(SoupServerMessage* message) {
  soup_server_message_set_status(message, _status, nullptr);
  // SOUP_MEMORY_COPY gives the message its own copy of the body, so a later reply() cannot change
  // an answer already set.
  soup_server_message_set_response(message, _contentType.c_str(), SOUP_MEMORY_COPY, _body.data(), _body.size());
  if (!location.empty()) {
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location", location.c_str());
  }
}

}  // namespace kelvara::testing
