/*
 * Recognises login-callback links, decides how far to trust them, reads their fragment as decoded
 * key-value pairs, and pulls pieces out of it or strips them. The random state made by
 * newLoginState is expected back as the fragment's app_state. classifyLoginLink compares that
 * value with the stored copy and its issue time, and withoutLoginState drops it from the link
 * again. loginLinkAccount reads the e-mail claim from the access token's middle part. Local ISO
 * timestamps are formatted and read back so that the issue time can be kept as text.
 */
#include "app/data/sync/login_link.h"

#include <glib.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/base/date_time.h"
#include "app/data/backend/iso_instant.h"

namespace kelvara {

namespace {

// A '+' becomes a blank before percent-decoding, so an escaped "%2B" still decodes to a '+'. A
// part whose escapes do not decode gives none.
std::optional<std::string> unescapeQueryPart(std::string part) {
  for (char& c : part) {
    if (c == '+') c = ' ';
  }
  char* decoded = g_uri_unescape_string(part.c_str(), nullptr);
  if (!decoded) return std::nullopt;
  std::string out(decoded);
  g_free(decoded);
  return out;
}

std::string escapeQueryPart(const std::string& part) {
  // With no reserved characters allowed and no UTF-8 allowance, every character outside the
  // unreserved set is percent-encoded, so a blank goes out as "%20" rather than '+'.
  char* escaped = g_uri_escape_string(part.c_str(), nullptr, FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

// The last value of `key`, as a map of the pairs would keep it.
std::optional<std::string> paramValue(const LinkParams& params, const std::string& key) {
  std::optional<std::string> found;
  for (const auto& [name, value] : params) {
    if (name == key) found = value;
  }
  return found;
}

std::optional<std::string> linkHost(const std::string& link) {
  // The fragment is left undecoded. A link that does not parse, or that has no host, gives none.
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED_FRAGMENT, nullptr);
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  std::optional<std::string> out = host ? std::optional<std::string>(host) : std::nullopt;
  g_uri_unref(uri);
  return out;
}

// Without a '#', find gives npos and the whole link is kept.
std::string linkWithoutFragment(const std::string& link) { return link.substr(0, link.find('#')); }

}  // namespace

std::string newLoginState() {
  unsigned char bytes[16];
  size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop carries on from where it stopped. An
  // interrupted call is retried, and any other failure throws.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes for the login state");
    }
    filled += static_cast<size_t>(got);
  }
  // 16 bytes give 24 Base64 characters ending in "==". Dropping the padding and mapping '+' and
  // '/' to '-' and '_' leaves the 22-character URL-safe form.
  gchar* encoded = g_base64_encode(bytes, sizeof bytes);
  std::string state;
  for (const char* c = encoded; *c; ++c) {
    if (*c == '=') continue;
    state += *c == '+' ? '-' : *c == '/' ? '_' : *c;
  }
  g_free(encoded);
  return state;
}

std::string linkFragment(const std::string& link) {
  // Splits at the first '#' only, so any later '#' stays inside the fragment.
  const size_t hash = link.find('#');
  return hash == std::string::npos ? std::string() : link.substr(hash + 1);
}

LinkParams _fragmentParams(const std::string& link) {
  // A link with no '#' has no parameters. A link that ends in '#' has an empty fragment and so
  // also has none.
  if (link.find('#') == std::string::npos) return {};
  const std::string fragment = linkFragment(link);
  LinkParams params;
  size_t pos = 0;
  // Using <= together with the break below visits every "&"-separated piece, including the last.
  // Empty pieces from "&&" or a trailing "&" are skipped, so "a=1&&b" gives ("a","1") and
  // ("b","").
  while (pos <= fragment.size()) {
    const size_t amp = fragment.find('&', pos);
    const std::string pair = fragment.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      auto key = unescapeQueryPart(pair.substr(0, eq));
      auto value = unescapeQueryPart(eq == std::string::npos ? std::string() : pair.substr(eq + 1));
      // One undecodable key or value discards every pair, not just its own.
      if (!key || !value) return {};
      params.emplace_back(std::move(*key), std::move(*value));
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return params;
}

LoginLinkTrust classifyLoginLink(const std::string& link, const std::string& storedState,
                                 std::optional<Instant> issuedAt, Instant now) {
  const auto host = linkHost(link);
  // Hosts are case-insensitive: "Login-Callback" is the same link.
  if (!host || g_ascii_strcasecmp(host->c_str(), "login-callback") != 0) return LoginLinkTrust::notLogin;
  const LinkParams params = _fragmentParams(link);
  // A login-callback link without an access token is routed on like any other link.
  if (!paramValue(params, "access_token")) return LoginLinkTrust::notLogin;
  // A state is fresh only with a known issue time no more than kLoginStateLifetime before now. One
  // issued 30 minutes earlier is still fresh; one issued 31 minutes earlier is not.
  const bool fresh = issuedAt && now - *issuedAt <= kLoginStateLifetime;
  const auto state = paramValue(params, "app_state");
  // Verified needs an app_state in the fragment, a non-empty stored state, an exact match and
  // freshness. Anything short of that leaves an unverified login link.
  if (state && !storedState.empty() && *state == storedState && fresh) return LoginLinkTrust::verified;
  return LoginLinkTrust::unverified;
}

std::optional<std::string> loginLinkAccount(const std::string& link) {
  const auto token = paramValue(_fragmentParams(link), "access_token");
  if (!token) return std::nullopt;
  // The token must have exactly three dot-separated parts, as a JSON Web Token does, and the
  // claims are read from the middle one.
  const size_t first = token->find('.');
  if (first == std::string::npos) return std::nullopt;
  const size_t second = token->find('.', first + 1);
  if (second == std::string::npos || token->find('.', second + 1) != std::string::npos) return std::nullopt;
  std::string payload = token->substr(first + 1, second - first - 1);
  // The URL-safe alphabet is mapped back to standard Base64. Any other character, padding
  // included, rejects the token.
  for (char& c : payload) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (!g_ascii_isalnum(c) && c != '+' && c != '/') return std::nullopt;
  }
  // A length of 1 mod 4 cannot come from Base64. Any other length is padded up to a multiple of 4;
  // for example, 10 characters get "==" appended.
  if (payload.size() % 4 == 1) return std::nullopt;
  while (payload.size() % 4 != 0) payload += '=';
  gsize size = 0;
  guchar* bytes = g_base64_decode(payload.c_str(), &size);
  std::string text(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  // The decoded claims must be UTF-8 text holding a JSON object with a string "email". Any other
  // shape gives none rather than throwing, because parse is called with exceptions off.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  const auto claims = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (claims.is_discarded() || !claims.is_object()) return std::nullopt;
  const auto email = claims.find("email");
  if (email == claims.end() || !email->is_string()) return std::nullopt;
  return email->get<std::string>();
}

// Pairs are decoded and then escaped again, so their text may differ from the link's own; a '+'
// blank, for example, comes back as "%20". The result always ends in "#" plus the fragment, even
// when no pairs remain.
std::string withoutLoginState(const std::string& link) {
  std::string fragment;
  for (const auto& [key, value] : _fragmentParams(link)) {
    if (key == "app_state") continue;
    if (!fragment.empty()) fragment += '&';
    fragment += escapeQueryPart(key) + "=" + escapeQueryPart(value);
  }
  return linkWithoutFragment(link) + "#" + fragment;
}

std::string formatLocalIsoInstant(Instant t) {
  const DateTime local = DateTime::localFromInstant(t);
  // Takes the count modulo one million and keeps it non-negative, so a count of -1 gives 999999
  // rather than -1.
  const int64_t micros = ((t.time_since_epoch().count() % 1000000) + 1000000) % 1000000;
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%06lld", static_cast<long long>(local.year()),
                local.month(), local.day(), local.hour(), local.minute(), local.second(),
                static_cast<long long>(micros));
  return text;
}

std::optional<Instant> parseLocalIsoInstant(const std::string& text) {
  // A text with a zone is first taken as that instant. Only what parseInstantLenient rejects is
  // read as local time below.
  if (auto zoned = parseInstantLenient(text)) return zoned;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  char separator = 0;
  // %c takes the date-time separator, which is checked below for 'T' or a blank. %n records how
  // far the hours and minutes reached, for example 16 for "2026-03-01 08:05".
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &year, &month, &day, &separator, &hour,
                               &minute, &used);
  if (read < 6 || (separator != 'T' && separator != ' ')) return std::nullopt;
  size_t pos = static_cast<size_t>(used);
  int64_t micros = 0;
  // Seconds are optional, and a fraction is read only after seconds, introduced by '.' or ','.
  if (pos < text.size() && text[pos] == ':') {
    int secondUsed = 0;
    if (std::sscanf(text.c_str() + pos, ":%2d%n", &second, &secondUsed) != 1) return std::nullopt;
    pos += static_cast<size_t>(secondUsed);
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      ++pos;
      // Each digit is worth a tenth of the one before, starting at 100000, so ".25" gives 250000.
      // Digits past the sixth have a scale of 0 and are read but add nothing.
      int64_t scale = 100000;
      size_t digits = 0;
      while (pos < text.size() && g_ascii_isdigit(text[pos])) {
        if (scale > 0) micros += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
        ++digits;
      }
      if (digits == 0) return std::nullopt;
    }
  }
  // Any text left over makes the whole input unreadable.
  if (pos != text.size()) return std::nullopt;
  // Ranges are checked field by field, not against the length of each month.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return DateTime::local(year, month, day, hour, minute, second).instant() + Micros(micros);
}

}  // namespace kelvara
