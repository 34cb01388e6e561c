/*
 * Reads sign-in results into session values and writes sessions to and from file text. The
 * callback path splits a URL fragment into decoded key/value pairs. The reply path reads a JSON
 * object through small helpers that treat null as absent and raise BackendProtocolError on any
 * missing or mistyped field. The file form is JSON that the reply reader reads back, with the
 * stored receipt time standing in for the present.
 */
#include "app/data/backend/auth_session.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "app/data/backend/backend_error.h"

namespace kelvara {

namespace {

using nlohmann::json;

// Form decoding turns '+' into a space before percent escapes are undone, so "a+b%2Bc" gives "a
// b+c"; a malformed escape fails the whole link.
std::string urlDecode(std::string_view text) {
  std::string plus(text);
  for (auto& c : plus) {
    if (c == '+') c = ' ';
  }
  char* decoded = g_uri_unescape_string(plus.c_str(), nullptr);
  if (!decoded) throw BackendProtocolError("the sign-in link is not properly encoded");
  std::string out(decoded);
  g_free(decoded);
  return out;
}

// A JSON null counts as missing, so callers handle one case for both.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string requireText(const json& object, const char* key, const char* what) {
  const json* value = member(object, key);
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
    throw BackendProtocolError(std::string(what) + " has no " + key);
  }
  return value->get<std::string>();
}

// A non-integer number is truncated toward zero, so 3600.9 gives 3600; a string or other type
// raises.
std::optional<int64_t> optionalInteger(const json& object, const char* key) {
  const json* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number()) return static_cast<int64_t>(value->get<double>());
  throw BackendProtocolError(std::string("the session's ") + key + " is not a number");
}

// Strict decimal: an optional leading '-' followed by 1 to 18 digits, with no '+' or spaces.
// Eighteen digits stay below the int64_t maximum, so the loop cannot overflow. Both "-" and ""
// give none.
std::optional<int64_t> integerText(const std::string& text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

CallbackTokens callbackTokensFromFragment(std::string_view fragment, Instant now) {
  if (!fragment.empty() && fragment.front() == '#') fragment.remove_prefix(1);
  std::optional<std::string> accessToken, refreshToken, tokenType, expiresIn, expiresAt, error,
      errorDescription;
  while (!fragment.empty()) {
    const size_t amp = fragment.find('&');
    const std::string_view pair = fragment.substr(0, amp);
    // Splitting on '&' before decoding keeps an encoded %26 inside its value.
    fragment = amp == std::string_view::npos ? std::string_view() : fragment.substr(amp + 1);
    const size_t eq = pair.find('=');
    const std::string key = urlDecode(pair.substr(0, eq));
    const std::string value =
        eq == std::string_view::npos ? std::string() : urlDecode(pair.substr(eq + 1));
    // A repeated key keeps its last value.
    if (key == "access_token") accessToken = value;
    else if (key == "refresh_token") refreshToken = value;
    else if (key == "token_type") tokenType = value;
    else if (key == "expires_in") expiresIn = value;
    else if (key == "expires_at") expiresAt = value;
    else if (key == "error" || key == "error_code") {
      // Of error and error_code, the first one seen is kept.
      if (!error) error = value;
    }
    else if (key == "error_description") errorDescription = value;
  }
  // Any error key fails the sign-in even when tokens came too; the description is preferred for
  // the message.
  if (error || errorDescription) {
    throw BackendProtocolError("sign-in refused: " +
                               (errorDescription ? *errorDescription : *error));
  }
  if (!accessToken || accessToken->empty() || !refreshToken || refreshToken->empty()) {
    throw BackendProtocolError("the sign-in link carries no session");
  }
  CallbackTokens tokens;
  tokens.accessToken = std::move(*accessToken);
  tokens.refreshToken = std::move(*refreshToken);
  if (tokenType && !tokenType->empty()) tokens.tokenType = *tokenType;
  // expires_in wins over expires_at, and an unreadable expires_in falls back to expires_at. For
  // example, expires_in "3600" with now T gives T plus 3600 s.
  if (auto in = expiresIn ? integerText(*expiresIn) : std::nullopt) {
    tokens.expiresAt = now + std::chrono::seconds(*in);
  } else if (auto at = expiresAt ? integerText(*expiresAt) : std::nullopt) {
    tokens.expiresAt = fromUnixSeconds(*at);
  } else {
    throw BackendProtocolError("the sign-in link gives no lifetime for its session");
  }
  return tokens;
}

AuthUser authUserFromJson(const json& user) {
  if (!user.is_object()) throw BackendProtocolError("the backend's user is not an object");
  AuthUser result;
  result.id = requireText(user, "id", "the backend's user");
  if (const json* email = member(user, "email")) {
    if (!email->is_string()) throw BackendProtocolError("the backend's user has a bad email");
    if (!email->get_ref<const std::string&>().empty()) result.email = email->get<std::string>();
  }
  return result;
}

AuthSession authSessionFromReply(const json& reply, Instant now) {
  if (!reply.is_object()) throw BackendProtocolError("the session reply is not an object");
  AuthSession session;
  session.accessToken = requireText(reply, "access_token", "the session reply");
  session.refreshToken = requireText(reply, "refresh_token", "the session reply");
  // A token_type of another JSON type is ignored, leaving tokenType as it was.
  if (const json* type = member(reply, "token_type"); type && type->is_string()) {
    session.tokenType = type->get<std::string>();
  }
  session.receivedAt = now;
  if (auto in = optionalInteger(reply, "expires_in")) {
    session.expiresAt = now + std::chrono::seconds(*in);
  } else if (auto at = optionalInteger(reply, "expires_at")) {
    session.expiresAt = fromUnixSeconds(*at);
  } else {
    throw BackendProtocolError("the session reply gives no lifetime");
  }
  const json* user = member(reply, "user");
  if (!user) throw BackendProtocolError("the session reply has no user");
  session.user = authUserFromJson(*user);
  return session;
}

std::string authSessionToFileText(const AuthSession& session) {
  nlohmann::ordered_json file;
  file["access_token"] = session.accessToken;
  file["refresh_token"] = session.refreshToken;
  file["token_type"] = session.tokenType;
  file["expires_at"] = toUnixSeconds(session.expiresAt);
  file["received_at"] = toUnixSeconds(session.receivedAt);
  // expires_in is written as the gap between the two stored times. With received_at 1000 and
  // expires_at 4600 it is 3600, and reading back gives the same expiry.
  file["expires_in"] = toUnixSeconds(session.expiresAt) - toUnixSeconds(session.receivedAt);
  file["user"]["id"] = session.user.id;
  if (session.user.email) file["user"]["email"] = *session.user.email;
  return file.dump();
}

AuthSession authSessionFromFileText(std::string_view text) {
  // With exceptions off, unparsable text yields a value that is not an object, so it lands in the
  // check below instead of throwing a parse error.
  const auto parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) throw BackendProtocolError("the session file is not a JSON object");
  if (!parsed.contains("expires_at")) throw BackendProtocolError("the session file has no expiry");
  const auto receivedAt = optionalInteger(parsed, "received_at");
  // A file with its receipt time is read as a fresh reply received at that time, which restores
  // receivedAt as well.
  if (receivedAt && parsed.contains("expires_in")) {
    return authSessionFromReply(parsed, fromUnixSeconds(*receivedAt));
  }
  // An older file: its expiry alone.
  auto older = parsed;
  // Without expires_in the reader falls back to expires_at, so the `now` passed here does not
  // affect the expiry.
  older.erase("expires_in");
  AuthSession session = authSessionFromReply(older, Instant());
  session.receivedAt = Instant();
  return session;
}

}  // namespace kelvara
