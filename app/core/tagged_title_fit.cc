/*
 * Fits a tagged title into one line of a given pixel width, measuring each candidate with the
 * caller's callback. When all tags and the whole title fit, the full runs come back unchanged.
 * Otherwise the tags get only the width left beside the title's first kTitleKeptCharacters
 * characters and an ellipsis. They then shrink in steps: whole tags with a count of the rest, then
 * the first tag cut short, then no tags.
 */
#include "app/core/tagged_title_fit.h"

#include "app/base/utf8_text.h"

namespace kelvara {
namespace {

constexpr char kEllipsis[] = "…";

// The first `count` code points of `text` (all of it when shorter).
std::string leadingCharacters(const std::string& text, size_t count) {
  size_t offset = 0;
  for (size_t taken = 0; taken < count && offset < text.size(); ++taken)
    offset += decodeCodePoint(text, offset).length;
  return text.substr(0, offset);
}

size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (size_t offset = 0; offset < text.size(); ++count) offset += decodeCodePoint(text, offset).length;
  return count;
}

// 0 gives no text; 2 gives "+2 ".
std::string countOfOthers(size_t others) { return others == 0 ? "" : "+" + std::to_string(others) + " "; }

}  // namespace

std::vector<TitleRun> tagPrefixedTitleRunsFitting(const std::vector<std::string>& tags, const std::string& title,
                                                  int width, const TitleMeasure& measure) {
  std::vector<TitleRun> all = tagPrefixedTitleRuns(tags, title);
  if (tags.empty()) return all;
  std::string allTags;
  // Joins every run but the last, which is the title.
  for (size_t i = 0; i + 1 < all.size(); ++i) allTags += all[i].text;
  if (measure(allTags, true) + measure(title, false) <= width) return all;

  const bool titleCut = characterCount(title) > kTitleKeptCharacters;
  // A title longer than the kept count is measured as its first characters plus an ellipsis, e.g.
  // 18 characters → 10 characters + "…".
  const int titleRoom =
      measure(leadingCharacters(title, kTitleKeptCharacters) + (titleCut ? kEllipsis : ""), false);
  const int tagRoom = width - titleRoom;
  auto withTags = [&title](std::string tagText) {
    return std::vector<TitleRun>{{std::move(tagText), true}, {title, false}};
  };

  // Whole tags from the first on, the others as a count.
  std::string shown;
  std::string fitting;
  // For tags work, home and misc the candidates are "#work +2 ", "#work #home +1 ", "#work #home
  // #misc "; the last one that fits before the first failure is kept.
  for (size_t kept = 1; kept <= tags.size(); ++kept) {
    shown += all[kept - 1].text;
    const std::string candidate = shown + countOfOthers(tags.size() - kept);
    if (measure(candidate, true) > tagRoom) break;
    fitting = candidate;
  }
  if (!fitting.empty()) {
    if (fitting == allTags) return all;
    return withTags(fitting);
  }

  // The first tag cut, keeping at least one of its characters.
  const std::string& first = tags.front();
  // A one-character tag cannot be cut and still keep a character.
  if (characterCount(first) < 2) return {{title, false}};
  const std::string after = " " + countOfOthers(tags.size() - 1);
  // Tries the longest cut first, one code point shorter at each step, down to one kept character.
  for (size_t kept = characterCount(first) - 1; kept >= 1; --kept) {
    // With no other tags the count is empty, which leaves "#x… ".
    const std::string candidate = "#" + leadingCharacters(first, kept) + kEllipsis + after;
    if (measure(candidate, true) <= tagRoom) return withTags(candidate);
  }
  return {{title, false}};
}

}  // namespace kelvara
