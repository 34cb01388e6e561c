#pragma once

#include <nlohmann/json_fwd.hpp>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::testing {

// A user the stand-in made, with one session.
struct BackendUser {
  std::string id;
  std::string email;
  std::string accessToken;
  std::string refreshToken;
  std::int64_t expiresIn = 0;
  std::int64_t expiresAt = 0;
  // What the web site hands the program after a sign-in:
  // "access_token=…&expires_at=…&expires_in=…&refresh_token=…&token_type=bearer&type=magiclink".
  std::string callbackFragment;
};

struct BackendUserOptions {
  std::string email;                              // empty: a fresh address
  std::int64_t expiresInSeconds = 3600;           // negative: the access token is already expired
  std::int64_t refreshedExpiresInSeconds = 3600;  // lifetime of tokens made by refreshing
  std::string existingUserId;                     // set: another session of that user
};

// From the `nth` matching call on, for `times` calls (0: every one), answer `status` with `body`
// (JSON text), wait `delayMs` first (then answer normally when no status), or drop the connection.
struct BackendFault {
  std::string method;              // empty: any method
  std::string pathPattern = ".*";  // regular expression over the whole path, without the query
  int nth = 1;
  int times = 1;
  std::optional<int> status;
  std::string body = "{}";
  int delayMs = 0;
  bool drop = false;
};

struct BackendOptions {
  int realtimeIdleSeconds = 60;  // a realtime socket silent this long is closed
  int maxRows = 1000;            // the most rows one table read answers (the hosted default)
};

// The local backend stand-in (tests/support/backend): PostgreSQL 15 and the loopback server.
// One per test binary through shared(); it ends when the binary ends, also when it is killed
// (the stand-in watches its standard input). A missing package fails loudly: no test skips.
class BackendFixture {
 public:
  explicit BackendFixture(const BackendOptions& options = {});
  ~BackendFixture();
  BackendFixture(const BackendFixture&) = delete;
  BackendFixture& operator=(const BackendFixture&) = delete;

  // The binary's stand-in, started on first use.
  static BackendFixture& shared();

  const std::string& url() const { return _url; }  // "http://127.0.0.1:<port>"
  const std::string& anonKey() const { return _anonKey; }
  const std::string& jwtSecret() const { return _jwtSecret; }
  int pgPort() const { return _pgPort; }
  pid_t pid() const { return _pid; }
  const std::string& workDir() const { return _workDir; }

  // Empties every table, the sessions, faults, request log and procedure rows; ends a realtime mute.
  void reset();
  BackendUser makeUser(const BackendUserOptions& options = {});
  // The request log: [{kind:"http", method, path, query:[[name, value]…], headers, body} or
  // {kind:"realtime", topic, event, payload}], tokens reduced to "<jwt sub=…>".
  nlohmann::json requests();
  int fault(const BackendFault& fault);
  // The next `authCalls` calls of the authentication endpoints answer 429 and the next
  // `restCalls` of the REST endpoints 503, each with "Retry-After: <retryAfterSeconds>".
  void rateLimit(int authCalls, int restCalls, int retryAfterSeconds);
  // The rows a leaderboard procedure answers from now on (any JSON values, kept as given).
  void setRpcRows(const std::string& function, const nlohmann::json& rows);
  // [{fn, tz_offset_minutes, user_id}…] in call order.
  nlohmann::json rpcCalls();
  void dropRealtime();  // closes every realtime socket without a closing handshake
  void muteRealtime();  // heartbeats go unanswered until reset()

  // Runs one statement as the cluster's superuser; `params` bind $1, $2…. Gives the rows as
  // objects of text values (null for NULL).
  nlohmann::json sql(const std::string& statement, const std::vector<std::optional<std::string>>& params = {});

  // One call of the official SDK as `user`, the second device (device.mjs): `call` holds
  // {"op":"upsert","table","row"[,"onConflict"]} or {"op":"select","table"[,"columns","eq","gt",
  // "order","limit"]}. Gives {data, error, status}.
  nlohmann::json device(const BackendUser& user, const nlohmann::json& call);

  // Iterates the default GLib main context until `done` holds or `limit` passes.
  static bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

  // Ends the stand-in now (the destructor does it otherwise).
  void stop();

 private:
  nlohmann::json control(const char* method, const std::string& path, const std::string& body);

  struct Connections;
  std::unique_ptr<Connections> _connections;
  pid_t _pid = -1;
  int _stdinFd = -1;
  std::string _url;
  std::string _anonKey;
  std::string _jwtSecret;
  std::string _adminToken;
  std::string _workDir;
  int _pgPort = 0;
};

}  // namespace kelvara::testing
