#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvara {

// One request to the backend before the client adds its key and token: method, path below
// the base address, query pairs (raw values, in order) and a JSON body.
struct HttpRequest {
  std::string method = "GET";
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // JSON text; sent as application/json
  // Safe to send again: such a POST may reuse an open connection (libsoup gives every other
  // POST a new one, a TLS handshake per row uploaded).
  bool idempotent = false;

  // The path with the percent-encoded query.
  std::string target() const;
  // The value of header `name` (case-insensitive), if set.
  std::optional<std::string> header(std::string_view name) const;
  // Sets header `name`, replacing an earlier value.
  void setHeader(std::string name, std::string value);
};

// Percent-encodes a query key or value: letters, digits and "*-._" stay, everything else is
// written %XX (so ":" is "%3A" and "+" is "%2B", which the backend would read as a blank).
std::string percentEncode(std::string_view text);

// The reply, whatever its status.
struct HttpResponse {
  int status = 0;
  std::string reason;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of header `name` (case-insensitive), if the reply has it.
  std::optional<std::string> header(std::string_view name) const;
};

}  // namespace kelvara
