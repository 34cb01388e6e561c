/*
 * Decodes UTF-8 one code point at a time and builds the text helpers on it. Each loop advances by
 * the decoded length, which is at least one byte, so malformed input becomes U+FFFD and never
 * stalls a scan.
 */
#include "app/base/utf8_text.h"

namespace kelvara {
namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// Requires offset < text.size(), since the lead byte is read without a check.
CodePoint decodeCodePoint(std::string_view text, size_t offset) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const size_t left = text.size() - offset;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (left < length) return {kReplacement, 1};
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(byte(i))) return {kReplacement, 1};
    // Each continuation byte adds six payload bits: C3 A9 starts at 0x03, then (0x03 << 6) | 0x29
    // gives 0xE9.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, values past U+10FFFF and surrogates are rejected.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {kReplacement, 1};
  return {value, length};
}

bool isWhitespace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trimWhitespace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    const auto cp = decodeCodePoint(text, start);
    if (!isWhitespace(cp.value)) break;
    start += cp.length;
  }
  size_t end = start;
  for (size_t i = start; i < text.size();) {
    const auto cp = decodeCodePoint(text, i);
    i += cp.length;
    // end stays at start for empty or all-whitespace text; otherwise it is the byte after the last
    // non-whitespace code point. For "  a b  ", start is 2 and end is 5, giving "a b".
    if (!isWhitespace(cp.value)) end = i;
  }
  return std::string(text.substr(start, end - start));
}

std::string collapseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (size_t i = 0; i < text.size();) {
    const auto cp = decodeCodePoint(text, i);
    if (isWhitespace(cp.value)) {
      // A run writes one ASCII blank, whether it is made of TAB or U+3000. Runs at either end are
      // kept as one blank, not removed.
      if (!inRun) out.push_back(' ');
      inRun = true;
    } else {
      // The original bytes are copied, so a malformed byte stays as it was instead of becoming
      // U+FFFD.
      out.append(text.substr(i, cp.length));
      inRun = false;
    }
    i += cp.length;
  }
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const auto cp = decodeCodePoint(text, i);
    // Code points from U+10000 need a surrogate pair, so "a" followed by an emoji counts 3.
    units += cp.value >= 0x10000 ? 2 : 1;
    i += cp.length;
  }
  return units;
}

}  // namespace kelvara
