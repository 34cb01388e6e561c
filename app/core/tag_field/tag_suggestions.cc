/*
 * Implements the tag field's widget-free rules: converting between character positions and UTF-8
 * byte offsets, finding the hashtag at the caret, filtering known tags, carrying the highlight
 * across list updates, reducing keys to actions, rewriting text when a tag is taken, and choosing
 * where the list opens. The field passes its current text, caret and list state in as arguments;
 * these functions touch no widget.
 */
#include "app/core/tag_field/tag_suggestions.h"

#include "app/base/utf8_text.h"

namespace kelvara {

size_t byteOffsetOfCharacter(std::string_view text, int character) {
  size_t offset = 0;
  // Steps one code point at a time and stops at the end of the text, so a position past the end
  // clamps to text.size(). For example, in "é#a" (é is two bytes) character 1 gives byte 2.
  for (int i = 0; i < character && offset < text.size(); ++i) offset += decodeCodePoint(text, offset).length;
  return offset;
}

int characterOfByteOffset(std::string_view text, size_t byteOffset) {
  int characters = 0;
  // Counts code points that start before byteOffset, so an offset inside a multibyte character
  // counts that character: byte 1 of "é" gives 1.
  for (size_t offset = 0; offset < byteOffset && offset < text.size(); ++characters)
    offset += decodeCodePoint(text, offset).length;
  return characters;
}

std::optional<ActiveHashtag> activeTagToken(std::string_view text, bool hasFocus, int selectionStart,
                                            int selectionEnd) {
  if (!hasFocus || selectionStart < 0 || selectionEnd < 0 || selectionStart != selectionEnd) return std::nullopt;
  // A caret beyond the character count is rejected rather than clamped.
  if (selectionStart > characterOfByteOffset(text, text.size())) return std::nullopt;
  return activeHashtagAt(text, byteOffsetOfCharacter(text, selectionStart));
}

std::vector<std::string> tagSuggestionsFor(const std::optional<ActiveHashtag>& token,
                                           const std::vector<std::string>& knownTags) {
  std::vector<std::string> suggestions;
  if (!token) return suggestions;
  const std::string prefix = asciiLower(token->prefix);
  for (const auto& tag : knownTags) {
    const std::string lower = asciiLower(tag);
    // Strictly longer: a tag equal to the typed prefix is not offered. Prefix "Gro" matches
    // "groceries" but not "gro".
    if (lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0) {
      suggestions.push_back(tag);
      if (suggestions.size() == kMaxTagSuggestions) break;
    }
  }
  return suggestions;
}

SuggestionUpdate updateSuggestions(const std::vector<std::string>& before,
                                   const std::vector<std::string>& after, size_t highlight) {
  if (before != after) return {true, 0};
  if (after.empty()) return {false, 0};
  // Same list: highlight 5 with three suggestions becomes 2.
  return {false, std::min(highlight, after.size() - 1)};
}

TagKeyOutcome reduceTagKey(TagFieldKey key, bool listShowing, size_t suggestionCount, bool composing,
                           size_t highlight) {
  if (!listShowing || suggestionCount == 0 || composing || key == TagFieldKey::other)
    return {TagKeyAction::pass, highlight};
  switch (key) {
    case TagFieldKey::down:
      // Wraps around: down from the last row goes to 0, up from row 0 goes to the last row.
      return {TagKeyAction::moveHighlight, (highlight + 1) % suggestionCount};
    case TagFieldKey::up:
      return {TagKeyAction::moveHighlight, highlight == 0 ? suggestionCount - 1 : highlight - 1};
    case TagFieldKey::apply:
      return {TagKeyAction::apply, highlight};
    case TagFieldKey::dismiss:
      return {TagKeyAction::dismiss, 0};
    case TagFieldKey::other:
      break;
  }
  return {TagKeyAction::pass, highlight};
}

AppliedTag applyTagSuggestion(std::string_view text, const ActiveHashtag& token, std::string_view tag) {
  std::string next(text.substr(0, token.hash));
  next += "#";
  next += tag;
  next += " ";
  // Measured in characters of the new prefix, so the caret lands right after the blank.
  const int caret = characterOfByteOffset(next, next.size());
  // Only the part between the hash and the caret is replaced; bytes from token.caret on, clamped
  // to the text's end, are kept.
  next += text.substr(std::min(token.caret, text.size()));
  return {std::move(next), caret};
}

SuggestionPlacement placeSuggestions(std::optional<FieldBounds> field, int windowHeight) {
  if (!field) return SuggestionPlacement::below;
  const int roomBelow = windowHeight - field->bottom;
  const int roomAbove = field->top;
  // Opens above only when the room below is under the list's maximum height and smaller than the
  // room above. For example, window 600 and field 500–530 give 70 below and 500 above, so the list
  // opens above.
  return roomBelow < kSuggestionListMaxHeight && roomBelow < roomAbove ? SuggestionPlacement::above
                                                                       : SuggestionPlacement::below;
}

std::vector<ByteRange> hashtagHighlightRanges(std::string_view text) {
  std::vector<ByteRange> ranges;
  for (const auto& match : findHashtags(text)) ranges.push_back({match.start, match.end});
  return ranges;
}

}  // namespace kelvara
