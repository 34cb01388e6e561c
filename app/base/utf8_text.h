#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvara {

// One code point decoded from UTF-8. Malformed bytes decode as U+FFFD one byte at a time,
// so scanning never stops or loops on bad input.
struct CodePoint {
  char32_t value;
  size_t length;  // bytes taken from the text
};

CodePoint decodeCodePoint(std::string_view text, size_t offset);

// Whitespace as the program's title rules see it: TAB LF VT FF CR, space, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
bool isWhitespace(char32_t c);

// The text without leading and trailing whitespace.
std::string trimWhitespace(std::string_view text);

// Every run of whitespace replaced by one blank.
std::string collapseWhitespace(std::string_view text);

// ASCII letters lower-cased; everything else unchanged.
std::string asciiLower(std::string_view text);

// Length in UTF-16 code units (what text fields count as characters).
size_t utf16Length(std::string_view text);

}  // namespace kelvara
