#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace kelvara::testing {

// One request as the server received it; header names lower-cased.
struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string query;  // as sent, still percent-encoded
  std::map<std::string, std::string> headers;
  std::string body;
  std::string peer;  // the client's address and port: one per connection
};

struct CannedReply {
  int status = 200;
  std::string body;
  bool hold = false;  // kept until release(): the reply is "on the way"
};

// A small HTTP server on 127.0.0.1 in this process (libsoup, the same main loop), for the
// client's own tests: routes answer by method and path, every request is recorded.
class LoopbackServer {
 public:
  using Route = std::function<CannedReply(const ReceivedRequest&)>;

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  const std::string& url() const { return _url; }
  // `method` and `path` exactly; a later route for the same pair replaces the earlier one.
  void on(const std::string& method, const std::string& path, Route route);
  // Sends the replies of held requests.
  void release();
  size_t held() const { return _held.size(); }

  std::vector<ReceivedRequest> requests;
  // The requests to `path` (any method).
  std::vector<ReceivedRequest> requestsTo(const std::string& path) const;

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, void*, void* self);
  void respond(SoupServerMessage* message, const CannedReply& reply);

  SoupServer* _server;
  std::string _url;
  std::map<std::pair<std::string, std::string>, Route> _routes;
  std::vector<std::pair<SoupServerMessage*, CannedReply>> _held;
};

}  // namespace kelvara::testing
