#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/models/hashtag_scanner.h"

namespace kelvara {

// The rules of the tag field's suggestion list, without a widget. Entry positions are
// characters (code points); the token's offsets are bytes of the UTF-8 text.

inline constexpr size_t kMaxTagSuggestions = 6;
inline constexpr int kSuggestionListWidth = 220;
inline constexpr int kSuggestionListMaxHeight = 220;
inline constexpr int kSuggestionListGap = 4;

// Byte offset of a character position (clamped to the end of the text), and back.
size_t byteOffsetOfCharacter(std::string_view text, int character);
int characterOfByteOffset(std::string_view text, size_t byteOffset);

// The hashtag typed at the caret: only with the focus, a collapsed selection and the caret
// inside the text.
std::optional<ActiveHashtag> activeTagToken(std::string_view text, bool hasFocus, int selectionStart,
                                            int selectionEnd);

// Known tags (in their order) whose lower-cased form starts with the lower-cased prefix and is
// not equal to it, at most six.
std::vector<std::string> tagSuggestionsFor(const std::optional<ActiveHashtag>& token,
                                           const std::vector<std::string>& knownTags);

// The list after a change: new suggestions count as changed when their length or any entry
// differs; the highlight goes to row 0 then, else it stays, clamped to the last row.
struct SuggestionUpdate {
  bool changed;
  size_t highlight;
};
SuggestionUpdate updateSuggestions(const std::vector<std::string>& before,
                                   const std::vector<std::string>& after, size_t highlight);

enum class TagFieldKey { down, up, apply, dismiss, other };
enum class TagKeyAction { pass, moveHighlight, apply, dismiss };
struct TagKeyOutcome {
  TagKeyAction action;
  size_t highlight;
  bool handled() const { return action != TagKeyAction::pass; }
};
// Keys act on the list only while it shows a suggestion and no input-method composition runs.
TagKeyOutcome reduceTagKey(TagFieldKey key, bool listShowing, size_t suggestionCount, bool composing,
                           size_t highlight);

// "#" … caret becomes "#" + tag + " ", the rest kept; the caret goes after the blank.
struct AppliedTag {
  std::string text;
  int caret;  // character position
};
AppliedTag applyTagSuggestion(std::string_view text, const ActiveHashtag& token, std::string_view tag);

// Where the list opens, in window coordinates. Without a laid-out field it opens below.
enum class SuggestionPlacement { below, above };
struct FieldBounds {
  int top;
  int bottom;
};
SuggestionPlacement placeSuggestions(std::optional<FieldBounds> field, int windowHeight);

// The byte ranges a highlighted title paints in the tag style: every hashtag with the
// whitespace before it.
struct ByteRange {
  size_t start;
  size_t end;
  bool operator==(const ByteRange&) const = default;
};
std::vector<ByteRange> hashtagHighlightRanges(std::string_view text);

}  // namespace kelvara
