#include "app/data/models/hashtag_scanner.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/base/utf8_text.h"

namespace kelvara {

bool isTagChar(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || (c >= 0x4E00 && c <= 0x9FFF);
}

std::vector<HashtagMatch> findHashtags(std::string_view text) {
  std::vector<HashtagMatch> matches;
  size_t i = 0;
  bool atStart = true;      // i is the start of the text
  size_t previousStart = 0;  // offset of the character before i
  bool previousIsSpace = false;
  while (i < text.size()) {
    const auto cp = decodeCodePoint(text, i);
    if (cp.value == '#' && (atStart || previousIsSpace)) {
      size_t end = i + 1;
      while (end < text.size()) {
        const auto next = decodeCodePoint(text, end);
        if (!isTagChar(next.value)) break;
        end += next.length;
      }
      if (end > i + 1) {
        matches.push_back({atStart ? i : previousStart, i, end, std::string(text.substr(i + 1, end - i - 1))});
        // The scan goes on after the tag; the character before the next one is a tag
        // character, so a "#" glued to the tag starts no new match.
        previousStart = end;
        previousIsSpace = false;
        atStart = false;
        i = end;
        continue;
      }
    }
    previousStart = i;
    previousIsSpace = isWhitespace(cp.value);
    atStart = false;
    i += cp.length;
  }
  return matches;
}

ParsedTitle parseHashtags(std::string_view text) {
  const auto matches = findHashtags(text);
  if (matches.empty()) return {trimWhitespace(text), {}};
  ParsedTitle parsed;
  // Beside the ordered list, so a pasted title with thousands of tags stays linear.
  std::unordered_set<std::string> seen;
  std::string rest;
  size_t from = 0;
  for (const auto& m : matches) {
    auto tag = asciiLower(m.tag);
    if (seen.insert(tag).second) parsed.tags.push_back(std::move(tag));
    rest.append(text.substr(from, m.start - from));
    rest.push_back(' ');
    from = m.end;
  }
  rest.append(text.substr(from));
  parsed.title = trimWhitespace(collapseWhitespace(rest));
  return parsed;
}

std::optional<ActiveHashtag> activeHashtagAt(std::string_view text, size_t caret) {
  if (caret > text.size()) return std::nullopt;
  // Walk forward once, remembering code point starts, so stepping back stays on boundaries.
  std::vector<size_t> starts;
  for (size_t i = 0; i < caret;) {
    starts.push_back(i);
    i += decodeCodePoint(text, i).length;
  }
  if (!starts.empty() && starts.back() + decodeCodePoint(text, starts.back()).length != caret)
    return std::nullopt;  // the caret is not on a character boundary
  size_t index = starts.size();
  while (index > 0 && isTagChar(decodeCodePoint(text, starts[index - 1]).value)) --index;
  if (index == 0) return std::nullopt;
  const size_t hash = starts[index - 1];
  if (text[hash] != '#') return std::nullopt;
  if (index - 1 > 0 && !isWhitespace(decodeCodePoint(text, starts[index - 2]).value)) return std::nullopt;
  const size_t prefixStart = hash + 1;
  return ActiveHashtag{hash, caret, std::string(text.substr(prefixStart, caret - prefixStart))};
}

}  // namespace kelvara
