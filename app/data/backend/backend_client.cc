/*
 * Carries the signed-in session and every request to the backend. A session enters by restore from
 * the store, from a login fragment or by refresh; adoptSession saves it to the store before
 * replacing `_session` and emitting an auth event, and dropSession removes the file before
 * announcing sign-out. A request goes send → bearerToken (which refreshes first when near expiry
 * or while a refresh runs) → sendAs, which checks and records the Retry-After holds for
 * authentication and data paths. refreshSession lets one runRefresh run at a time and settles
 * every caller that joined it with the same outcome.
 */
#include "app/data/backend/backend_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/http_transport.h"
#include "app/data/backend/realtime_client.h"
#include "app/data/backend/realtime_frame.h"
#include "app/data/backend/realtime_soup_socket.h"
#include "app/data/backend/retry_after.h"

namespace kelvara {

using nlohmann::json;

// The refresh in progress: callers that arrive while it runs push a Completion here and are
// settled with the same success or exception as the one that started it.
struct BackendClient::RefreshFlight {
  std::vector<Completion<void>> waiters;
};

namespace {

// Inclusive 2xx range: 204 counts, 300 does not.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

// A prefix test (rfind at position 0): "/auth/v1/token" matches, "/rest/v1/auth" does not. It
// picks which hold, `_authHeldUntil` or `_dataHeldUntil`, applies to a path.
bool isAuthPath(const std::string& path) { return path.rfind("/auth/", 0) == 0; }

// The token endpoint's answer that the refresh token itself is no good.
bool refusesRefreshToken(const BackendError& error) { return error.status() == 400 || error.status() == 401; }

// An empty body gives JSON null instead of a parse error, so a 204 reply parses; any other
// non-JSON body raises BackendProtocolError, since parsing runs without nlohmann exceptions.
json parseBody(const HttpResponse& response) {
  if (response.body.empty()) return nullptr;
  auto parsed = json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw BackendProtocolError("the backend's reply is not JSON");
  return parsed;
}

}  // namespace

// The constructor is private so the client only exists inside a shared_ptr, which shared_from_this
// and weak_from_this in start, realtime and the coroutines require.
std::shared_ptr<BackendClient> BackendClient::create(BackendConfig config, const Clock& clock,
                                                     Scheduler& scheduler) {
  return std::shared_ptr<BackendClient>(new BackendClient(std::move(config), clock, scheduler));
}

// `_transport` reads `_config.url`, which works because `_config` is declared, and so initialized,
// before `_transport`.
BackendClient::BackendClient(BackendConfig config, const Clock& clock, Scheduler& scheduler)
    : _config(std::move(config)),
      _clock(clock),
      _scheduler(scheduler),
      _transport(std::make_unique<HttpTransport>(checkedBackendAddress(_config.url))),
      _store(_config.sessionFile) {}

BackendClient::~BackendClient() = default;

void BackendClient::start() {
  std::weak_ptr<BackendClient> weak = weak_from_this();
  // A weak capture keeps the repeating tick from holding the client alive; once the client is gone
  // the tick does nothing.
  _tick = _scheduler.every(kRefreshTick, [weak] {
    if (auto self = weak.lock()) self->onTick();
  });
  detach(restoreSession(), "Session restore");
}

Task<void> BackendClient::restoreSession() {
  auto self = shared_from_this();
  auto stored = _store.load();
  // No stored session: nothing is emitted and no refresh is tried.
  if (!stored) co_return;
  // A session taken from a link meanwhile is newer than the stored one.
  if (_session) co_return;
  _session = std::move(*stored);
  // signedIn is emitted before any refresh, so listeners see the user even when the refresh then
  // fails; a transient failure is only logged and the restored session stays.
  _authEvents.emit(AuthEvent{AuthEventKind::signedIn, _session->user});
  if (nearExpiry()) {
    try {
      co_await refreshSession();
    } catch (...) {
      debugLog("Session refresh after restore failed: " + describeCurrentException());
    }
  }
}

std::optional<AuthUser> BackendClient::currentUser() const {
  if (!_session) return std::nullopt;
  return _session->user;
}

// Made once and cached. The token callback reads the session on each call, so it yields the
// current access token, the anon key when signed out, or an empty string once the client is gone.
std::shared_ptr<RealtimeClient> BackendClient::realtime() {
  if (_realtime) return _realtime;
  RealtimeClientConfig config;
  config.address = realtimeSocketAddress(checkedBackendAddress(_config.url), _config.anonKey);
  config.heartbeatInterval = _config.realtimeHeartbeat;
  std::weak_ptr<BackendClient> weak = weak_from_this();
  auto token = [weak]() -> std::string {
    auto self = weak.lock();
    if (!self) return {};
    return self->_session ? self->_session->accessToken : self->_config.anonKey;
  };
  auto sockets = _config.realtimeSockets ? _config.realtimeSockets : soupRealtimeSocketFactory();
  _realtime = RealtimeClient::create(std::move(config), _scheduler, std::move(token), std::move(sockets));
  std::weak_ptr<RealtimeClient> weakRealtime = _realtime;
  // Every event but signedOut (signedIn, tokenRefreshed, userUpdated) makes the realtime client
  // pick up the token again.
  _realtimeTokenWatch = _authEvents.listen([weakRealtime](const AuthEvent& event) {
    if (event.kind == AuthEventKind::signedOut) return;
    if (auto realtime = weakRealtime.lock()) realtime->accessTokenChanged();
  });
  return _realtime;
}

bool BackendClient::nearExpiry() const {
  // A token expiring 60 s from now is near (60 < 90); an already expired one gives a negative
  // difference and counts too; no session is never near.
  return _session && _session->expiresAt - _clock.now() < kRefreshMargin;
}

void BackendClient::onTick() {
  // Skipped while a refresh runs or while an authentication hold lasts, so the 30 s tick does not
  // raise BackendBusyError over and over; a failure is only logged.
  if (!nearExpiry() || _refreshing || _clock.now() < _authHeldUntil) return;
  detach(refreshSession(), "Token refresh", [](std::exception_ptr error) {
    debugLog("Token refresh failed: " + describeException(error));
  });
}

Task<AuthSession> BackendClient::resolveFragmentSession(std::string fragment) {
  co_return co_await sessionFromFragment(std::move(fragment), true);
}

// After a refresh the token reply already names the user; `readUserAfterRefresh` false returns
// that session as it is, true reads the user endpoint anyway.
Task<AuthSession> BackendClient::sessionFromFragment(std::string fragment, bool readUserAfterRefresh) {
  auto self = shared_from_this();
  const Instant now = _clock.now();
  CallbackTokens tokens = callbackTokensFromFragment(fragment, now);
  AuthSession session;
  // Compared with the same `now` the expiry was computed from; an expiry equal to now counts as
  // expired.
  if (tokens.expiresAt <= now) {
    session = co_await requestRefresh(tokens.refreshToken);
    if (!readUserAfterRefresh) co_return session;
  } else {
    session.accessToken = std::move(tokens.accessToken);
    session.refreshToken = std::move(tokens.refreshToken);
    session.tokenType = std::move(tokens.tokenType);
    session.expiresAt = tokens.expiresAt;
    session.receivedAt = now;
  }
  // The account is the one the backend names for the token, whatever the link claims.
  HttpRequest request;
  request.path = "/auth/v1/user";
  // sendAs, not send: the fragment's own token is used, with no refresh and no 401 retry through
  // `_session`.
  const HttpResponse response = co_await sendAs(std::move(request), session.accessToken);
  if (!isSuccess(response.status)) {
    throw decodeBackendError(response.status, response.reason, response.body);
  }
  // The user endpoint's answer replaces whatever user the refresh reply gave.
  session.user = authUserFromJson(parseBody(response));
  co_return session;
}

void BackendClient::adoptResolvedSession(AuthSession session) {
  adoptSession(std::move(session), AuthEventKind::signedIn);
}

Task<void> BackendClient::signInWithFragment(std::string fragment) {
  auto self = shared_from_this();
  // Adoption happens only after the whole fragment resolves; any throw leaves the current session
  // untouched.
  adoptResolvedSession(co_await sessionFromFragment(std::move(fragment), false));
}

// Sent with the anon key as bearer, since the access token may already be expired; the new expiry
// is counted from the local time the reply arrived.
Task<AuthSession> BackendClient::requestRefresh(std::string refreshToken) {
  auto self = shared_from_this();
  HttpRequest request;
  request.method = "POST";
  request.path = "/auth/v1/token";
  request.query.emplace_back("grant_type", "refresh_token");
  json body = {{"refresh_token", refreshToken}};
  request.body = body.dump();
  const HttpResponse response = co_await sendAs(std::move(request), _config.anonKey);
  if (!isSuccess(response.status)) {
    throw decodeBackendError(response.status, response.reason, response.body);
  }
  co_return authSessionFromReply(parseBody(response), _clock.now());
}

Task<void> BackendClient::refreshSession() {
  auto self = shared_from_this();
  // Joins the running flight: this caller waits on its Completion and does not start a second
  // request.
  if (_refreshing) {
    Completion<void> joined;
    _refreshing->waiters.push_back(joined);
    co_await joined;
    co_return;
  }
  // The flight is also held in a local, because `_refreshing` is cleared before the waiters are
  // settled; whatever they run next then sees no refresh in progress.
  auto flight = std::make_shared<RefreshFlight>();
  _refreshing = flight;
  std::exception_ptr failure;
  try {
    co_await runRefresh();
  } catch (...) {
    failure = std::current_exception();
  }
  _refreshing.reset();
  for (auto& waiter : flight->waiters) {
    if (failure) {
      waiter.setError(failure);
    } else {
      waiter.setValue();
    }
  }
  // The starting caller gets the same exception as every waiter.
  if (failure) std::rethrow_exception(failure);
}

Task<void> BackendClient::runRefresh() {
  if (!_session) throw BackendProtocolError("no session to refresh");
  // Copied before the await so it can be compared afterwards to see whether a sign-out or another
  // sign-in replaced the session.
  const std::string refreshToken = _session->refreshToken;
  try {
    AuthSession session = co_await requestRefresh(refreshToken);
    // A sign-out or another sign-in meanwhile wins over this reply.
    if (!_session || _session->refreshToken != refreshToken) co_return;
    adoptSession(std::move(session), AuthEventKind::tokenRefreshed);
  } catch (const BackendError& error) {
    // The backend refused the refresh token: the session is over. A rate limit or a failure
    // of the backend leaves it for the next try.
    if (refusesRefreshToken(error) && _session && _session->refreshToken == refreshToken) {
      dropSession();
    }
    throw;
  }
}

void BackendClient::adoptSession(AuthSession session, AuthEventKind kind) {
  // Stored first: a crash after the backend rotated the refresh token must not leave the
  // file with the old, now refused one.
  _store.save(session);
  _session = std::move(session);
  // Emitted after the assignment, so listeners reading currentUser or the realtime token already
  // see the new session.
  _authEvents.emit(AuthEvent{kind, _session->user});
}

void BackendClient::dropSession() {
  // The file is removed even without a session in memory; signedOut is emitted only on a real
  // change, so a second drop stays silent.
  _store.remove();
  const bool had = _session.has_value();
  _session.reset();
  if (had) _authEvents.emit(AuthEvent{AuthEventKind::signedOut, std::nullopt});
}

Task<void> BackendClient::signOut() {
  auto self = shared_from_this();
  if (!_session) {
    // Without a session no request is sent and no event emitted; only a leftover file is removed.
    _store.remove();
    co_return;
  }
  std::exception_ptr failure;
  try {
    // bearerToken may refresh first; after a transient refresh failure the old token is sent.
    const std::string token = co_await bearerToken();
    HttpRequest request;
    request.method = "POST";
    request.path = "/auth/v1/logout";
    request.query.emplace_back("scope", "global");
    const HttpResponse response = co_await sendAs(std::move(request), token);
    const int status = response.status;
    // 401, 403 and 404: the backend no longer knows the session or the user.
    if (!isSuccess(status) && status != 401 && status != 403 && status != 404) {
      throw decodeBackendError(status, response.reason, response.body);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The local session ends in every case, including transport failures and BackendBusyError,
  // before any error is rethrown.
  dropSession();
  if (failure) std::rethrow_exception(failure);
}

// Also joins a running refresh when the token is not near expiry, so the request goes out with the
// rotated token.
Task<std::string> BackendClient::bearerToken() {
  auto self = shared_from_this();
  if (_session && (_refreshing || nearExpiry())) {
    try {
      co_await refreshSession();
    } catch (...) {
      // Kept for a transient failure; a refused refresh signed out, so the key is used.
    }
  }
  co_return _session ? _session->accessToken : _config.anonKey;
}

void BackendClient::checkNotHeldBack(const std::string& path) const {
  const Instant until = isAuthPath(path) ? _authHeldUntil : _dataHeldUntil;
  const Instant now = _clock.now();
  if (now >= until) return;
  // Rounded up: 1.2 s left reads "2 s" and 0.3 s reads "1 s", never "0 s".
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(until - now).count();
  throw BackendBusyError("the backend asked to wait; next try in " + std::to_string(seconds) + " s");
}

void BackendClient::noteRetryAfter(const std::string& path, const HttpResponse& response) {
  // Only 429 and 503 set a hold; no usable Retry-After leaves the hold as it was.
  if (response.status != 429 && response.status != 503) return;
  const Instant now = _clock.now();
  const auto delay = retryAfterDelay(response, now);
  if (!delay) return;
  Instant& until = isAuthPath(path) ? _authHeldUntil : _dataHeldUntil;
  // The later end wins: a hold until now+60 s stays when a new reply asks for 10 s.
  until = std::max(until, now + *delay);
}

Task<HttpResponse> BackendClient::sendAs(HttpRequest request, std::string bearer) {
  auto self = shared_from_this();
  // Raises before anything is sent; the path is copied because the request is moved into the
  // transport.
  checkNotHeldBack(request.path);
  const std::string path = request.path;
  // setHeader replaces any apikey or Authorization the caller set.
  request.setHeader("apikey", _config.anonKey);
  request.setHeader("Authorization", "Bearer " + bearer);
  HttpResponse response = co_await _transport->send(std::move(request));
  noteRetryAfter(path, response);
  co_return response;
}

Task<HttpResponse> BackendClient::send(HttpRequest request) {
  auto self = shared_from_this();
  std::string token = co_await bearerToken();
  // False when bearerToken fell back to the anon key; a 401 to the anon key is not retried.
  const bool sessionToken = _session && _session->accessToken == token;
  // Copied, not moved, so the same request can be sent again after a 401.
  HttpResponse response = co_await sendAs(request, token);
  if (response.status == 401 && sessionToken && _session) {
    // The backend no longer takes the token (expired early, or the clock is off): one refresh,
    // unless another request already replaced the token, and one retry.
    if (_session->accessToken == token) co_await refreshSession();
    // If the session ended meanwhile without an error, the first 401 is what raises below.
    if (_session) response = co_await sendAs(std::move(request), _session->accessToken);
  }
  // The status checked is the retry's when there was one, else the first reply's.
  if (!isSuccess(response.status)) {
    throw decodeBackendError(response.status, response.reason, response.body);
  }
  co_return response;
}

Task<json> BackendClient::sendJson(HttpRequest request) {
  auto self = shared_from_this();
  const HttpResponse response = co_await send(std::move(request));
  // An empty body comes back as JSON null.
  co_return parseBody(response);
}

}  // namespace kelvara
