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
struct AuthSession {
  std::string accessToken;
  std::string refreshToken;
  std::string tokenType = "bearer";
  Instant expiresAt;
  AuthUser user;
};

// The tokens a login-callback link carries in its fragment, before the user is known.
struct CallbackTokens {
  std::string accessToken;
  std::string refreshToken;
  std::string tokenType = "bearer";
  Instant expiresAt;
};

// Reads the fragment of a login-callback link ("access_token=…&refresh_token=…&expires_in=…").
// `error`/`error_description`, or a missing token or lifetime, raise BackendProtocolError.
CallbackTokens callbackTokensFromFragment(std::string_view fragment, Instant now);

// A user object of the authentication service: `id` text required, `email` text or absent.
AuthUser authUserFromJson(const nlohmann::json& user);

// A session reply of the token endpoint ({access_token, refresh_token, expires_in|expires_at,
// token_type, user}). A missing or wrongly typed part raises BackendProtocolError.
AuthSession authSessionFromReply(const nlohmann::json& reply, Instant now);

// The session file's form, and back (raises BackendProtocolError on a malformed one).
std::string authSessionToFileText(const AuthSession& session);
AuthSession authSessionFromFileText(std::string_view text);

}  // namespace kelvara
