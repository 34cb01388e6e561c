#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// A tag character: an ASCII letter or digit, "_", "-", or a CJK unified ideograph
// (U+4E00 to U+9FFF).
bool isTagChar(char32_t c);

// One hashtag in a text: a "#" at the start or right after a whitespace character,
// followed by one or more tag characters. Offsets are in bytes of the UTF-8 text.
struct HashtagMatch {
  size_t start;     // the opening whitespace character when there is one, else the "#"
  size_t hash;      // the "#"
  size_t end;       // one past the last tag character
  std::string tag;  // the tag characters as typed, without "#"
};

// Every hashtag of the text, left to right, without overlaps. Every place that reads tags
// from text uses this one scanner.
std::vector<HashtagMatch> findHashtags(std::string_view text);

// A title split into its text without hashtags and its tags.
struct ParsedTitle {
  std::string title;
  std::vector<std::string> tags;  // lower-cased, distinct, in order of first appearance
};

// With no hashtag, the title is the text trimmed (inner blanks kept). With hashtags, each
// one (with its opening whitespace) becomes one blank, whitespace runs collapse to one
// blank and the result is trimmed.
ParsedTitle parseHashtags(std::string_view text);

// The hashtag being typed at a caret (byte offset): the "#" position and the tag
// characters between it and the caret. None when the caret is not inside a hashtag.
struct ActiveHashtag {
  size_t hash;
  size_t caret;
  std::string prefix;
};
std::optional<ActiveHashtag> activeHashtagAt(std::string_view text, size_t caret);

}  // namespace kelvara
