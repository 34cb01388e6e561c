/*
 * Tests the UTF-8 helpers: trimming and collapsing Unicode whitespace, lowercasing ASCII letters
 * only, counting UTF-16 units and decoding code points with bad bytes replaced.
 */
#include <gtest/gtest.h>

#include "app/base/utf8_text.h"

namespace kelvara {
namespace {

TEST(Utf8Text, TrimsAndCollapsesEveryKindOfWhitespace) {
  EXPECT_EQ(trimWhitespace("\u3000\ufeff a  b \u00a0\t"), "a  b");
  EXPECT_EQ(trimWhitespace(" \n "), "");
  EXPECT_EQ(collapseWhitespace("a \u2003\u2029 b\t\tc"), "a b c");
  // Only ASCII letters are lowered; É keeps its case.
  EXPECT_EQ(asciiLower("ABC Éz"), "abc Éz");
}

TEST(Utf8Text, CountsUtf16UnitsAndSurvivesBadBytes) {
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("番茄"), 2u);
  EXPECT_EQ(utf16Length("🍅"), 2u);
  EXPECT_EQ(utf16Length("\xe4\xb8"), 2u);  // a cut-off sequence counts byte by byte
  const auto cp = decodeCodePoint("\xc0\xaf", 0);  // overlong form
  EXPECT_EQ(cp.value, U'\uFFFD');
  // An invalid sequence is consumed one byte at a time and decodes as U+FFFD.
  EXPECT_EQ(cp.length, 1u);
}

}  // namespace
}  // namespace kelvara
