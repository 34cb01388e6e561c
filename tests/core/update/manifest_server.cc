#include "tests/core/update/manifest_server.h"

#include <stdexcept>
#include <vector>

namespace kelvara::testing {

ManifestServer::ManifestServer() {
  _server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(_server, nullptr, &ManifestServer::handle, this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    const std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot listen: " + text);
  }
  GSList* uris = soup_server_get_uris(_server);
  _baseUrl = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

ManifestServer::~ManifestServer() {
  for (const guint source : _delayed) g_source_remove(source);
  soup_server_disconnect(_server);
  g_object_unref(_server);
}

void ManifestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  auto* server = static_cast<ManifestServer*>(self);
  GUri* uri = soup_server_message_get_uri(message);
  std::string line = std::string(soup_server_message_get_method(message)) + " " + path;
  if (const char* query = g_uri_get_query(uri)) line += std::string("?") + query;
  server->requests.push_back(line);
  if (server->_delay.count() == 0) {
    server->answer(message);
    return;
  }
  soup_server_message_pause(message);
  struct Later {
    ManifestServer* server;
    SoupServerMessage* message;
  };
  server->_delayed.push_back(g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(server->_delay.count()),
      [](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        auto& delayed = later->server->_delayed;
        std::erase(delayed, g_source_get_id(g_main_current_source()));
        later->server->answer(later->message);
        soup_server_message_unpause(later->message);
        return G_SOURCE_REMOVE;
      },
      new Later{server, message}, [](gpointer data) { delete static_cast<Later*>(data); }));
}

void ManifestServer::answer(SoupServerMessage* message) {
  soup_server_message_set_status(message, _status, nullptr);
  soup_server_message_set_response(message, _contentType.c_str(), SOUP_MEMORY_COPY, _body.data(), _body.size());
}

}  // namespace kelvara::testing
