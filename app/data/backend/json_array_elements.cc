/*
 * Splits the text of a JSON array into its top-level element texts in one forward scan: a depth
 * counter over brackets and braces, strings skipped whole so their brackets and commas do not
 * count, and each element cut at a comma or closing bracket at depth zero, blanks trimmed.
 * Example: "[1, {"a":[2]} ]" gives "1" and "{"a":[2]}".
 */
#include "app/data/backend/json_array_elements.h"

#include <cstring>

namespace kelvara {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::vector<std::string_view>> jsonArrayElements(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  auto skipSpace = [&] {
    while (at < end && isJsonSpace(*at)) ++at;
  };
  skipSpace();
  if (at == end || *at != '[') return std::nullopt;
  ++at;
  skipSpace();
  std::vector<std::string_view> elements;
  if (at < end && *at == ']') {
    ++at;
  } else {
    for (;;) {
      skipSpace();
      const char* const start = at;
      int depth = 0;
      for (; at < end; ++at) {
        const char c = *at;
        if (c == '"') {
          // To the closing quote, stepping over escaped characters.
          for (++at; at < end && *at != '"'; ++at) {
            if (*at == '\\' && at + 1 < end) ++at;
          }
          if (at >= end) return std::nullopt;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (depth == 0) break;
          --depth;
        } else if (c == ',' && depth == 0) {
          break;
        }
      }
      // Running out of text means the array never closed; a "}" at depth zero closes nothing
      // opened in this element.
      if (at == end || *at == '}') return std::nullopt;
      const char* last = at;
      while (last > start && isJsonSpace(last[-1])) --last;
      // An empty element, as in "[1,,2]" or "[1,]", gives none.
      if (last == start) return std::nullopt;
      elements.emplace_back(start, static_cast<size_t>(last - start));
      // Steps over the comma or the closing bracket; only the bracket ends the loop.
      if (*at++ == ']') break;
    }
  }
  skipSpace();
  if (at != end) return std::nullopt;
  return elements;
}

}  // namespace kelvara
