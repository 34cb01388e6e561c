#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/event_stream.h"
#include "app/base/scheduler.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/backend/auth_session.h"
#include "app/data/backend/http_request.h"
#include "app/data/backend/realtime_socket.h"
#include "app/data/backend/session_store.h"

namespace kelvara {

class HttpTransport;
class RealtimeClient;
template <typename T>
class Completion;

// Where the client connects and what it keeps its session in.
struct BackendConfig {
  std::string url;      // checked by checkedBackendAddress
  std::string anonKey;  // the publishable key; a secret for logging purposes
  std::string sessionFile;
  Micros realtimeHeartbeat = std::chrono::seconds(25);
  RealtimeSocketFactory realtimeSockets;  // empty: libsoup's WebSocket
};

enum class AuthEventKind { signedIn, signedOut, tokenRefreshed, userUpdated };

// One authentication event of the client, with the session's user or none.
struct AuthEvent {
  AuthEventKind kind;
  std::optional<AuthUser> user;
};

// The backend client: authentication (session from a login link, refresh on a 30 s tick
// within 90 s of expiry, kept in a 0600 file), and requests that carry the key and the user's
// token. Everything runs on the main loop. Coroutines keep the client alive through their waits.
//
// Only the token endpoint's refusal of the refresh token (400 or 401) ends the session. A 429 or
// 503 with Retry-After holds back the requests of that part of the backend (authentication, or
// everything else) until the time has come: they raise BackendBusyError without being sent.
class BackendClient : public std::enable_shared_from_this<BackendClient> {
 public:
  static constexpr Micros kRefreshTick = std::chrono::seconds(30);
  static constexpr Micros kRefreshMargin = std::chrono::seconds(90);

  static std::shared_ptr<BackendClient> create(BackendConfig config, const Clock& clock,
                                               Scheduler& scheduler);
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;
  ~BackendClient();

  // Arms the refresh tick and restores the stored session (a near-expiry one is refreshed at
  // once, not awaited).
  void start();
  // The restore itself, for tests that wait for it.
  Task<void> restoreSession();

  std::optional<AuthUser> currentUser() const;
  bool hasSession() const { return _session.has_value(); }
  EventStream<AuthEvent>& authEvents() { return _authEvents; }

  // The realtime connection, made on first use; every token change is passed on to its
  // joined channels.
  std::shared_ptr<RealtimeClient> realtime();

  // The session a login-callback fragment stands for, as the backend knows it: an expired
  // token is refreshed first, then the user is read with the token. Nothing is adopted; bad
  // input or a refusal raises.
  Task<AuthSession> resolveFragmentSession(std::string fragment);
  // Signs in with a session resolveFragmentSession gave (stored, then announced).
  void adoptResolvedSession(AuthSession session);
  // A session from a fragment the user vouched for: an unexpired token is checked with the user
  // endpoint, an expired one refreshed (the reply names the user). Bad input raises; the
  // current session is then kept.
  Task<void> signInWithFragment(std::string fragment);
  // One refresh at a time; callers meanwhile await the same one. The token endpoint's 400 or
  // 401 ends the session (signed out); other failures keep it.
  Task<void> refreshSession();
  // Ends the session on the backend (scope global) and here, whatever the reply; 401, 403 and
  // 404 mean the backend no longer knows it and raise nothing.
  Task<void> signOut();

  // Sends `request` with the key and the bearer token (refreshed first when near expiry). A 401
  // to the session's token gets one refresh and one retry. Outside 200-299 raises BackendError.
  Task<HttpResponse> send(HttpRequest request);
  // The same, with the reply body parsed as JSON (an empty body is null).
  Task<nlohmann::json> sendJson(HttpRequest request);

 private:
  BackendClient(BackendConfig config, const Clock& clock, Scheduler& scheduler);

  struct RefreshFlight;

  Task<AuthSession> sessionFromFragment(std::string fragment, bool readUserAfterRefresh);

  Task<std::string> bearerToken();
  Task<HttpResponse> sendAs(HttpRequest request, std::string bearer);
  // Raises BackendBusyError while the backend's Retry-After for `path` has not passed; notes a
  // new one from `response`.
  void checkNotHeldBack(const std::string& path) const;
  void noteRetryAfter(const std::string& path, const HttpResponse& response);
  Task<AuthSession> requestRefresh(std::string refreshToken);
  Task<void> runRefresh();
  void adoptSession(AuthSession session, AuthEventKind kind);
  void dropSession();
  bool nearExpiry() const;
  void onTick();

  BackendConfig _config;
  const Clock& _clock;
  Scheduler& _scheduler;
  std::unique_ptr<HttpTransport> _transport;
  SessionStore _store;
  std::optional<AuthSession> _session;
  std::shared_ptr<RefreshFlight> _refreshing;
  EventStream<AuthEvent> _authEvents;
  TimerHandle _tick;
  std::shared_ptr<RealtimeClient> _realtime;
  // Until when the backend asked to wait: its authentication, and everything else.
  Instant _authHeldUntil;
  Instant _dataHeldUntil;
  Subscription _realtimeTokenWatch;
};

}  // namespace kelvara
