/*
 * Checks that hashtagHighlightAttributes paints each hashtag in the primary colour at weight 600,
 * over byte ranges that start at the blank before a hashtag. paintedRanges reads the attribute
 * list back, checks every colour and weight, and requires both kinds of attribute to cover the
 * same ranges.
 */
#include "app/core/tag_field/hashtag_highlight.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include "app/core/tag_field/tag_suggestions.h"

namespace kelvara {
namespace {

struct Painted {
  guint start, end;
  bool operator==(const Painted&) const = default;
};

// The ranges painted with the colour, checking each also carries weight 600.
std::vector<Painted> paintedRanges(Pango::AttrList& list, const PangoColor& color) {
  std::vector<Painted> colored, bold;
  GSList* attributes = pango_attr_list_get_attributes(list.gobj());
  for (GSList* item = attributes; item; item = item->next) {
    auto* attribute = static_cast<PangoAttribute*>(item->data);
    if (attribute->klass->type == PANGO_ATTR_FOREGROUND) {
      const auto& c = reinterpret_cast<PangoAttrColor*>(attribute)->color;
      EXPECT_TRUE(c.red == color.red && c.green == color.green && c.blue == color.blue);
      colored.push_back({attribute->start_index, attribute->end_index});
    } else if (attribute->klass->type == PANGO_ATTR_WEIGHT) {
      EXPECT_EQ(reinterpret_cast<PangoAttrInt*>(attribute)->value, 600);
      bold.push_back({attribute->start_index, attribute->end_index});
    }
  }
  // The list returned holds copies owned by the caller, so each attribute and the list itself are
  // freed.
  g_slist_free_full(attributes, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  EXPECT_EQ(colored, bold);
  return colored;
}

TEST(HashtagHighlightTest, PaintsEachHashtagWithItsLeadingBlankInBytes) {
  const PangoColor primary{0xE500, 0x4800, 0x3B00};
  struct Case {
    std::string text;
    std::vector<Painted> expected;
  };
  // Ranges are UTF-8 bytes: each CJK character takes 3, so "#项目" is [0, 7); the emoji takes 4, so
  // its blank starts at 4 and blank, "#" and two characters end at 12; "!" ends a tag; a bare "#"
  // or one inside a word paints nothing.
  const std::vector<Case> cases = {
      {"#项目 notes", {{0, 7}}},
      {"#tag!", {{0, 4}}},
      {"#", {}},
      {"a#wo", {}},
      {"😀 #项目", {{4, 12}}},
      {"x #a #b", {{1, 4}, {4, 7}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto list = hashtagHighlightAttributes(c.text, primary);
    EXPECT_EQ(paintedRanges(list, primary), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace kelvara
