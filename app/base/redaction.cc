/*
 * Makes links and secrets safe for logs: a link is parsed with GLib and rebuilt from its scheme,
 * host, port and path only.
 */
#include "app/base/redaction.h"

#include <glib.h>

namespace kelvara {

std::string redactLink(std::string_view link) {
  const std::string text(link);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  // Text GLib cannot parse is replaced whole.
  if (!uri) return "<redacted>";
  std::string result = g_uri_get_scheme(uri);
  result += ":";
  if (const char* host = g_uri_get_host(uri)) {
    result += "//";
    result += host;
    if (const int port = g_uri_get_port(uri); port > 0) result += ":" + std::to_string(port);
  }
  result += g_uri_get_path(uri);
  // The query and fragment are only tested for presence, so their text is never copied.
  if (g_uri_get_query(uri)) result += "?<redacted>";
  if (g_uri_get_fragment(uri)) result += "#<redacted>";
  g_uri_unref(uri);
  return result;
}

std::string redactSecret(std::string_view secret) { return secret.empty() ? "" : "<redacted>"; }

}  // namespace kelvara
