#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/time.h"

namespace kelvara {

// What a login-callback link proves about itself.
enum class LoginLinkTrust {
  notLogin,    // no login-callback link: route it on
  unverified,  // a login link that does not answer this program's own sign-in page
  verified,    // carries the fresh login state this program stored
};

// How long a stored login state verifies a link.
inline constexpr Micros kLoginStateLifetime = std::chrono::minutes(30);

// The fragment's parameters in order, decoded as a query string.
using LinkParams = std::vector<std::pair<std::string, std::string>>;

// A one-time login state: 16 bytes from the kernel's random source, URL-safe Base64 without
// padding (22 characters of A-Z, a-z, 0-9, "-" and "_").
std::string newLoginState();

// The fragment as a query string: pairs split at "&" and the first "=", "+" as a blank, then
// percent-decoded. Empty without a fragment, or when any part does not decode.
LinkParams _fragmentParams(const std::string& link);

// The verdict on `link`, given the stored state and when it was issued.
LoginLinkTrust classifyLoginLink(const std::string& link, const std::string& storedState,
                                 std::optional<Instant> issuedAt, Instant now);

// The e-mail address the link's access token claims, for display only (the token is checked
// by the backend before the session is used).
std::optional<std::string> loginLinkAccount(const std::string& link);

// The link with `app_state` left out of its fragment; the other pairs are encoded again in
// their order and become the whole fragment ("" when none remain).
std::string withoutLoginState(const std::string& link);

// The raw fragment of a link (after the first "#"), "" without one.
std::string linkFragment(const std::string& link);

// "2026-03-01T08:05:00.000000": local time without a zone, as the issued-at key keeps it.
std::string formatLocalIsoInstant(Instant t);
// Reads that form leniently (a blank for "T", seconds and fraction optional, also with a zone);
// anything else gives none.
std::optional<Instant> parseLocalIsoInstant(const std::string& text);

}  // namespace kelvara
