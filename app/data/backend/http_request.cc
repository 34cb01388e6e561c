/*
 * Builds a request's target and looks up headers by name. target joins the path with the query
 * pairs percent-encoded, while header and setHeader compare names without regard to ASCII case, so
 * "apikey" and "APIKEY" name the same header.
 */
#include "app/data/backend/http_request.h"

#include <cctype>

namespace kelvara {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string percentEncode(std::string_view text) {
  // Upper-case hex digits: a space (0x20) becomes "%20", a byte 0xC3 becomes "%C3".
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        c == '*' || c == '-' || c == '.' || c == '_') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string HttpRequest::target() const {
  std::string text = path;
  char separator = '?';
  for (const auto& [key, value] : query) {
    // The separator turns to '&' after the first pair: [("a","1"),("b","x y")] gives
    // "path?a=1&b=x%20y"; an empty query leaves the path unchanged.
    text += separator;
    text += percentEncode(key);
    text += '=';
    text += percentEncode(value);
    separator = '&';
  }
  return text;
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return std::nullopt;
}

void HttpRequest::setHeader(std::string name, std::string value) {
  for (auto& [key, existing] : headers) {
    // The first matching entry gets the new value and keeps its original spelling; an unknown name
    // is appended at the end.
    if (sameName(key, name)) {
      existing = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace kelvara
