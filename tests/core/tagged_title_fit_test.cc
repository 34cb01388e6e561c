#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/utf8_text.h"
#include "app/core/tagged_title_fit.h"

namespace kelvara {
namespace {

// 10 px a character, 20 px a CJK ideograph, tags a little wider (their weight is heavier).
int measure(const std::string& text, bool isTag) {
  int width = 0;
  for (size_t offset = 0; offset < text.size();) {
    const CodePoint c = decodeCodePoint(text, offset);
    width += (c.value >= 0x4E00 && c.value <= 0x9FFF) ? 20 : 10;
    offset += c.length;
  }
  return isTag ? width + width / 10 : width;
}

// The runs joined, tag runs in brackets.
std::string shown(const std::vector<TitleRun>& runs) {
  std::string text;
  for (const TitleRun& run : runs) text += run.isTag ? "[" + run.text + "]" : run.text;
  return text;
}

TEST(TaggedTitleFit, TagsGiveWayBeforeTheStartOfTheTitle) {
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    std::string title;
    int width;
    std::string expected;
  };
  const std::string longTitle = "Buy groceries for the week";  // 26 characters
  // The title's first ten characters and an ellipsis take 110 px.
  const std::vector<Case> cases{
      {"no tags", {}, longTitle, 50, longTitle},
      {"everything fits", {"work", "home"}, "Call mum", 212, "[#work ][#home ]Call mum"},
      {"all tags and the title's start fit", {"work", "home"}, longTitle, 110 + 132, "[#work ][#home ]" + longTitle},
      {"one tag and a count", {"work", "home", "urgent"}, longTitle, 110 + 99, "[#work +2 ]" + longTitle},
      {"two tags and a count", {"work", "home", "urgent"}, longTitle, 110 + 165, "[#work #home +1 ]" + longTitle},
      {"one cut tag", {"中文标签"}, longTitle, 110 + 66, "[#中… ]" + longTitle},
      {"a cut tag and a count", {"中文标签", "home"}, longTitle, 110 + 110, "[#中文… +1 ]" + longTitle},
      {"no room for any tag", {"中文标签"}, longTitle, 120, longTitle},
      {"a one-character tag is not cut", {"x", "y"}, longTitle, 130, longTitle},
      // A title of up to ten characters keeps its whole width, without an ellipsis.
      {"short title", {"work", "home"}, "Call mum", 80 + 99, "[#work +1 ]Call mum"},
      {"Chinese title", {"工作", "家"}, "买菜买菜买菜买菜买菜买菜", 210 + 99, "[#工作 +1 ]买菜买菜买菜买菜买菜买菜"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(tagPrefixedTitleRunsFitting(c.tags, c.title, c.width, measure)), c.expected);
  }
}

}  // namespace
}  // namespace kelvara
