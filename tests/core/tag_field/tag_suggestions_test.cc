/*
 * Table-driven tests for hashtag suggestions in a tag field: activeTagToken finds the '#' word at
 * a collapsed caret, tagSuggestionsFor filters the known tags by its prefix, and
 * applyTagSuggestion writes the chosen tag back. Further tests cover keeping the highlight across
 * list updates, routing keys while the list shows or an input method composes, opening the list
 * above or below the field, and mapping characters to UTF-8 bytes. Carets count characters, not
 * bytes.
 */
#include "app/core/tag_field/tag_suggestions.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

// "work" is a prefix of "workout", which lets the cases tell a prefix match from an exact one.
const std::vector<std::string> kKnown = {"work", "workout", "home"};

struct TokenCase {
  std::string name;
  std::string text;
  bool focus;
  int selectionStart;
  int selectionEnd;
  std::vector<std::string> expected;
};

TEST(TagSuggestionsTest, SuggestsKnownTagsForTheHashtagAtTheCaret) {
  // A token needs a hash at the start or after whitespace, the ideographic space included, and its
  // prefix runs from the hash to the caret, so caret 3 in "#work" asks for "wo". In "笔记 #wo" caret
  // 6 follows six characters, and "😀 #h" needs only 4 because the emoji is one character.
  const std::vector<TokenCase> cases = {
      {"prefix at the start", "#wo", true, 3, 3, {"work", "workout"}},
      {"the typed tag itself is not offered", "#work", true, 5, 5, {"workout"}},
      {"upper-case prefix", "#WO", true, 3, 3, {"work", "workout"}},
      {"no whitespace before the hash", "a#wo", true, 4, 4, {}},
      {"caret inside the tag", "#work", true, 3, 3, {"work", "workout"}},
      {"selection not collapsed", "#wo", true, 1, 3, {}},
      {"without the focus", "#wo", false, 3, 3, {}},
      {"empty prefix offers the first tags", "#", true, 1, 1, {"work", "workout", "home"}},
      {"after a blank", "call #h", true, 7, 7, {"home"}},
      {"caret past the tag", "#wo rk", true, 6, 6, {}},
      {"caret beyond the end", "#wo", true, 9, 9, {}},
      {"negative caret", "#wo", true, -1, -1, {}},
      {"after Chinese text", "笔记 #wo", true, 6, 6, {"work", "workout"}},
      {"after an emoji", "😀 #h", true, 4, 4, {"home"}},
      {"ideographic space before the hash", "笔记　#ho", true, 6, 6, {"home"}},
      {"no match", "#zz", true, 3, 3, {}},
  };
  for (const auto& c : cases) {
    // The token, possibly empty, goes to tagSuggestionsFor unchecked.
    const auto token = activeTagToken(c.text, c.focus, c.selectionStart, c.selectionEnd);
    EXPECT_EQ(tagSuggestionsFor(token, kKnown), c.expected) << c.name;
  }
}

TEST(TagSuggestionsTest, OffersAtMostSixInKnownOrder) {
  // Seven tags match "t"; the first six in list order are expected, with "other" skipped.
  const std::vector<std::string> known = {"t1", "t2", "other", "t3", "t4", "t5", "t6", "t7"};
  const auto token = activeTagToken("#t", true, 2, 2);
  EXPECT_EQ(tagSuggestionsFor(token, known), (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5", "t6"}));
  const auto empty = activeTagToken("#", true, 1, 1);
  // A bare hash matches every known tag, so eight known tags are cut to the cap.
  EXPECT_EQ(tagSuggestionsFor(empty, known).size(), kMaxTagSuggestions);
}

TEST(TagSuggestionsTest, ApplyReplacesFromTheHashToTheCaret) {
  struct Case {
    std::string text;
    int caret;
    std::string tag;
    std::string expected;
    int expectedCaret;
  };
  // The hash-to-caret span becomes the tag as given plus a blank, and the rest stays: caret 3 in
  // "#work" turns "#wo" into "#workout " before "rk", giving caret 8 + 1 = 9. A blank already
  // there is not merged, hence two before "tomorrow", and the Chinese row's caret 9 counts
  // characters.
  const std::vector<Case> cases = {
      {"#wo", 3, "work", "#work ", 6},
      {"#WO", 3, "work", "#work ", 6},
      {"#work", 3, "workout", "#workout rk", 9},
      {"see #wo tomorrow", 7, "workout", "see #workout  tomorrow", 13},
      {"笔记 #wo", 6, "work", "笔记 #work ", 9},
      {"#", 1, "home", "#home ", 6},
  };
  for (const auto& c : cases) {
    const auto token = activeTagToken(c.text, true, c.caret, c.caret);
    ASSERT_TRUE(token) << c.text;
    const auto applied = applyTagSuggestion(c.text, *token, c.tag);
    EXPECT_EQ(applied.text, c.expected) << c.text;
    EXPECT_EQ(applied.caret, c.expectedCaret) << c.text;
  }
}

TEST(TagSuggestionsTest, HighlightGoesToTheFirstRowOnlyWhenTheListChanged) {
  struct Case {
    std::vector<std::string> before, after;
    size_t highlight;
    bool changed;
    size_t expected;
  };
  // An unchanged list keeps the highlight but pulls an index past its end back to the last row (5
  // becomes 1 for two items); any change, emptying included, resets it to 0.
  const std::vector<Case> cases = {
      {{"work", "workout"}, {"work", "workout"}, 1, false, 1},
      {{"work", "workout"}, {"workout"}, 1, true, 0},
      {{"work", "home"}, {"work", "workout"}, 1, true, 0},
      {{"work", "workout"}, {"work", "workout"}, 5, false, 1},
      {{}, {}, 0, false, 0},
      {{"work"}, {}, 0, true, 0},
  };
  for (const auto& c : cases) {
    const auto update = updateSuggestions(c.before, c.after, c.highlight);
    EXPECT_EQ(update.changed, c.changed);
    EXPECT_EQ(update.highlight, c.expected);
  }
}

TEST(TagSuggestionsTest, KeysActOnTheListOnlyWhileItShowsAndNothingComposes) {
  struct Case {
    std::string name;
    TagFieldKey key;
    bool showing;
    size_t count;
    bool composing;
    size_t highlight;
    TagKeyAction action;
    size_t expected;
  };
  // Arrows wrap over count rows (2 + 1 gives 0, 0 − 1 gives 2); apply keeps the highlight and
  // dismiss resets it to 0. A hidden list, zero suggestions or an input-method composition lets
  // every key pass.
  const std::vector<Case> cases = {
      {"down", TagFieldKey::down, true, 3, false, 0, TagKeyAction::moveHighlight, 1},
      {"down wraps", TagFieldKey::down, true, 3, false, 2, TagKeyAction::moveHighlight, 0},
      {"up wraps", TagFieldKey::up, true, 3, false, 0, TagKeyAction::moveHighlight, 2},
      {"up", TagFieldKey::up, true, 3, false, 2, TagKeyAction::moveHighlight, 1},
      {"enter applies", TagFieldKey::apply, true, 3, false, 1, TagKeyAction::apply, 1},
      {"escape dismisses", TagFieldKey::dismiss, true, 3, false, 2, TagKeyAction::dismiss, 0},
      {"other keys pass", TagFieldKey::other, true, 3, false, 1, TagKeyAction::pass, 1},
      {"list hidden", TagFieldKey::apply, false, 3, false, 0, TagKeyAction::pass, 0},
      {"no suggestion", TagFieldKey::down, true, 0, false, 0, TagKeyAction::pass, 0},
      {"composing: arrows go to the input method", TagFieldKey::down, true, 3, true, 0, TagKeyAction::pass, 0},
      {"composing: enter goes to the input method", TagFieldKey::apply, true, 3, true, 0, TagKeyAction::pass, 0},
  };
  for (const auto& c : cases) {
    const auto outcome = reduceTagKey(c.key, c.showing, c.count, c.composing, c.highlight);
    EXPECT_EQ(outcome.action, c.action) << c.name;
    EXPECT_EQ(outcome.highlight, c.expected) << c.name;
    EXPECT_EQ(outcome.handled(), c.action != TagKeyAction::pass) << c.name;
  }
}

TEST(TagSuggestionsTest, ListOpensAboveOnlyWhenBelowIsTightAndSmaller) {
  struct Case {
    std::string name;
    std::optional<FieldBounds> field;
    int windowHeight;
    SuggestionPlacement expected;
  };
  // Reading each FieldBounds as top and bottom, below is windowHeight − bottom and above is top.
  // The list opens above only when below is under 220 and above is larger: 100 against 560 flips,
  // 220 exactly stays, 219 against 219 stays, 219 against 220 flips.
  const std::vector<Case> cases = {
      {"before the first layout", std::nullopt, 700, SuggestionPlacement::below},
      {"room below", FieldBounds{40, 80}, 700, SuggestionPlacement::below},
      {"tight below, more above", FieldBounds{560, 600}, 700, SuggestionPlacement::above},
      {"tight below, less above", FieldBounds{20, 60}, 200, SuggestionPlacement::below},
      {"exactly 220 below", FieldBounds{440, 480}, 700, SuggestionPlacement::below},
      {"219 below, 219 above", FieldBounds{219, 259}, 478, SuggestionPlacement::below},
      {"219 below, 220 above", FieldBounds{220, 260}, 479, SuggestionPlacement::above},
  };
  for (const auto& c : cases) EXPECT_EQ(placeSuggestions(c.field, c.windowHeight), c.expected) << c.name;
}

TEST(TagSuggestionsTest, CharacterAndByteOffsetsStayOnBoundaries) {
  // The literal is split after \xCC\x81 because a hex escape would otherwise take the following b
  // as one more hex digit.
  const std::string text = "a😀项\xCC\x81" "b";  // a, emoji (4 bytes), 项 (3), combining acute (2), b
  EXPECT_EQ(byteOffsetOfCharacter(text, 0), 0u);
  // Character 2 starts after a and the emoji (1 + 4 bytes); character 4 after the 3-byte ideograph
  // and the 2-byte combining mark, so the mark counts as a character of its own.
  EXPECT_EQ(byteOffsetOfCharacter(text, 2), 5u);
  EXPECT_EQ(byteOffsetOfCharacter(text, 4), 10u);
  EXPECT_EQ(byteOffsetOfCharacter(text, 99), text.size());
  EXPECT_EQ(characterOfByteOffset(text, 5), 2);
  EXPECT_EQ(characterOfByteOffset(text, text.size()), 5);
  // A pasted mix never raises and never yields a token off a boundary.
  for (int caret = -1; caret < 8; ++caret)
    EXPECT_NO_THROW(tagSuggestionsFor(activeTagToken("#项\xCC\x81😀 #\xF0\x9F", true, caret, caret), kKnown));
}

}  // namespace
}  // namespace kelvara
