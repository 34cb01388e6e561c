#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/base/time.h"
#include "app/data/sync/auth_state_snapshot.h"

namespace kelvara {

// A signed-in session of the backend's authentication. The tokens are secrets: they go to the
// backend and to the session file, never to a log line or an error text.
//
// Expiry is on the local clock: the local time the session arrived plus the lifetime the backend
// gave (`expires_in`). The backend's absolute `expires_at` is on its own clock, so a local clock
// that is off would refresh on every request, or keep a dead token.
struct AuthSession {
  std::string accessToken;
  std::string refreshToken;
  std::string tokenType = "bearer";
  Instant expiresAt;
  AuthUser user;
  Instant receivedAt;  // local time of arrival
};

// The tokens a login-callback link carries in its fragment, before the user is known.
struct CallbackTokens {
  std::string accessToken;
  std::string refreshToken;
  std::string tokenType = "bearer";
  Instant expiresAt;  // local clock, as for AuthSession
};

// Reads the fragment of a login-callback link ("access_token=…&refresh_token=…&expires_in=…"),
// `now` being the local time it arrived; `expires_at` counts only without `expires_in`.
// `error`/`error_description`, or a missing token or lifetime, raise BackendProtocolError.
CallbackTokens callbackTokensFromFragment(std::string_view fragment, Instant now);

// A user object of the authentication service: `id` text required, `email` text or absent.
AuthUser authUserFromJson(const nlohmann::json& user);

// A session reply of the token endpoint ({access_token, refresh_token, expires_in|expires_at,
// token_type, user}) that arrived at local time `now`; `expires_at` counts only without
// `expires_in`. A missing or wrongly typed part raises BackendProtocolError.
AuthSession authSessionFromReply(const nlohmann::json& reply, Instant now);

// The session file's form, and back (raises BackendProtocolError on a malformed one). The file
// keeps the arrival time and the lifetime; a file of an older release, with the expiry alone,
// is read by its `expires_at`.
std::string authSessionToFileText(const AuthSession& session);
AuthSession authSessionFromFileText(std::string_view text);

}  // namespace kelvara
