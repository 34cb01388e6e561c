/*
 * Tests the hashtag scanner. parseHashtags strips tags out of a title and returns them
 * lower-cased, de-duplicated and in first-seen order. findHashtags reports each tag's byte range.
 * activeHashtagAt finds the tag prefix under a caret while typing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/models/hashtag_scanner.h"

namespace kelvara {
namespace {

struct ParseCase {
  std::string text;
  std::string title;
  std::vector<std::string> tags;
};

TEST(ParseHashtags, SplitsTagsOffTitles) {
  // A tag starts only at the beginning or after whitespace, so "me#work" stays in the title. A tag
  // runs over letters, digits, underscore and hyphen and stops at the first other character:
  // "#café" yields "caf" and leaves "é" in the title. Removing a tag collapses the whitespace
  // around it to one space, while blanks elsewhere stay and the title is trimmed. Tab, U+3000 and
  // no-break space count as whitespace. Emoji and invalid UTF-8 bytes never form a tag and stay in
  // the title.
  const std::vector<ParseCase> cases = {
      {"Plan #Work the #work trip #工作", "Plan the trip", {"work", "工作"}},
      {"mail me#work", "mail me#work", {}},
      {"#a#b x", "#b x", {"a"}},
      {"Fix #issue-12 now", "Fix now", {"issue-12"}},
      {"try #café", "try é", {"caf"}},
      {"#work", "", {"work"}},
      {"  keep   inner  blanks ", "keep   inner  blanks", {}},
      {"a  b #x   c", "a b c", {"x"}},
      {"tab\t#t\tnext", "tab next", {"t"}},
      {"ideographic\u3000#标签", "ideographic", {"标签"}},
      {"no-break\u00a0#nb end", "no-break end", {"nb"}},
      {"# alone #", "# alone #", {}},
      {"#A #a #B", "", {"a", "b"}},
      {"emoji #🍅 x", "emoji #🍅 x", {}},
      {"under_score #snake_case", "under_score", {"snake_case"}},
      {"\xff\xfe broken #ok", "\xff\xfe broken", {"ok"}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parseHashtags(c.text);
    EXPECT_EQ(parsed.title, c.title) << c.text;
    EXPECT_EQ(parsed.tags, c.tags) << c.text;
  }
}

// A pasted title of about 256 KB with tens of thousands of distinct tags, each written
// twice in another case: every tag once, lower-cased, in first-seen order. (How long it
// takes is measured in bench/models/hashtag_bench.cc.)
TEST(ParseHashtags, AHugeTitleKeepsEachDistinctTagOnceInFirstSeenOrder) {
  // 20000 lower-case tags followed by 20000 upper-case repeats; the repeats must add nothing and
  // must be removed from the title.
  std::string text = "Notes";
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string tag = "t" + std::to_string(i);
    text += " #" + tag;
    expected.push_back(tag);
  }
  for (int i = 0; i < 20000; ++i) text += " #T" + std::to_string(i);
  ASSERT_GT(text.size(), 250000u);
  const auto parsed = parseHashtags(text);
  EXPECT_EQ(parsed.title, "Notes");
  EXPECT_EQ(parsed.tags, expected);
}

TEST(FindHashtags, ReportsByteRangesIncludingTheOpeningWhitespace) {
  // start includes the whitespace before the hash. " #ab" spans bytes 1 to 5 with the hash at 2,
  // so the second match starts at 5, the space after "ab".
  const auto matches = findHashtags("x #ab #c");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].start, 1u);
  EXPECT_EQ(matches[0].hash, 2u);
  EXPECT_EQ(matches[0].end, 5u);
  EXPECT_EQ(matches[1].start, 5u);
  EXPECT_EQ(matches[1].tag, "c");
}

TEST(ActiveHashtag, FindsTheTagBeingTyped) {
  struct Case {
    std::string text;
    size_t caret;
    std::optional<std::string> prefix;
  };
  // The caret is a byte offset, and the prefix runs from after the hash up to the caret. The
  // result is nullopt when the caret lies past the tag's end, in a tag not preceded by whitespace,
  // beyond the text, or inside a multi-byte character. In "x #工作", offset 6 follows the three
  // bytes of 工, offset 5 falls inside it, and offset 9 is the end.
  const std::vector<Case> cases = {
      {"buy #mi", 7, "mi"},
      {"#", 1, ""},
      {"a#wo", 4, std::nullopt},
      {"buy #milk now", 8, "mil"},
      {"buy #milk now", 13, std::nullopt},
      {"plain", 3, std::nullopt},
      {"x #工作", 9, "工作"},
      {"x #工作", 6, "工"},
      {"x #工作", 5, std::nullopt},  // inside a character
      {"x #a", 10, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto active = activeHashtagAt(c.text, c.caret);
    ASSERT_EQ(active.has_value(), c.prefix.has_value()) << c.text << " @" << c.caret;
    if (active) EXPECT_EQ(active->prefix, *c.prefix) << c.text;
  }
}

}  // namespace
}  // namespace kelvara
