#pragma once

#include <libsoup/soup.h>

#include <string>
#include <vector>

namespace kelvara::testing {

// A loopback web server on 127.0.0.1 and a free port that answers every request with one
// prepared reply, or holds it until told, and records what it was asked. It speaks https with
// the loopback certificate of trustedCertificates(), or plain http when asked.
class ManifestServer {
 public:
  enum class Scheme { https, http };
  explicit ManifestServer(Scheme scheme = Scheme::https);
  ~ManifestServer();
  ManifestServer(const ManifestServer&) = delete;
  ManifestServer& operator=(const ManifestServer&) = delete;

  // "https://127.0.0.1:<port>" (or "http://…")
  std::string baseUrl() const { return _baseUrl; }
  // The PEM file of the certificate the https servers present, for the client to trust.
  static std::string trustedCertificates();

  void reply(unsigned status, std::string contentType, std::string body) {
    _status = status;
    _contentType = std::move(contentType);
    _body = std::move(body);
  }

  // Sent as the Location header when not empty (with a redirect status).
  std::string location;

  // While set, requests wait unanswered until release().
  bool hold = false;
  void release();
  size_t heldCount() const { return _held.size(); }

  // One line per request: method, path, "?" + query when there is one.
  std::vector<std::string> requests;

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  void answer(SoupServerMessage* message);

  SoupServer* _server = nullptr;
  std::string _baseUrl;
  unsigned _status = 404;
  std::string _contentType = "text/plain";
  std::string _body;
  std::vector<SoupServerMessage*> _held;
};

}  // namespace kelvara::testing
