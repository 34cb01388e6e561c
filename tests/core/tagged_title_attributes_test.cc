/*
 * Checks that tagPrefixedTitleAttributes turns the runs from tagPrefixedTitleRuns into plain text
 * plus a Pango attribute list that keeps the base attributes and marks each tag run with the tag
 * colour and weight 600, placed at UTF-8 byte offsets.
 */
#include "app/core/tagged_title_attributes.h"

#include <gtest/gtest.h>

#include <pango/pango.h>

#include <string>
#include <vector>

namespace kelvara {
namespace {

// One attribute of a list as (type, start, end, value), the value being the weight, the
// red channel of a foreground or the absolute size.
struct Span {
  PangoAttrType type;
  guint start, end;
  int value;
  bool operator==(const Span&) const = default;
};

// Flattens a list into comparable Spans; pango_attr_list_get_attributes returns copies the caller
// frees, hence g_slist_free_full with pango_attribute_destroy. Pango colours have 16 bits a
// channel, so >> 8 gives the byte, and absolute sizes are in Pango units.
std::vector<Span> spansOf(const Pango::AttrList& list) {
  std::vector<Span> spans;
  GSList* all = pango_attr_list_get_attributes(const_cast<PangoAttrList*>(list.gobj()));
  for (GSList* item = all; item; item = item->next) {
    auto* attribute = static_cast<PangoAttribute*>(item->data);
    int value = 0;
    switch (attribute->klass->type) {
      case PANGO_ATTR_WEIGHT: value = reinterpret_cast<PangoAttrInt*>(attribute)->value; break;
      case PANGO_ATTR_FOREGROUND: value = reinterpret_cast<PangoAttrColor*>(attribute)->color.red >> 8; break;
      case PANGO_ATTR_ABSOLUTE_SIZE: value = reinterpret_cast<PangoAttrSize*>(attribute)->size / PANGO_SCALE; break;
      default: break;
    }
    spans.push_back({attribute->klass->type, attribute->start_index, attribute->end_index, value});
  }
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return spans;
}

TEST(TaggedTitleAttributesTest, TagRunsGetColourAndWeightAtTheirByteOffsets) {
  PangoAttrList* base = pango_attr_list_new();
  pango_attr_list_insert(base, pango_attr_size_new_absolute(14 * PANGO_SCALE));
  const Pango::AttrList baseList(base, false);

  const auto result = tagPrefixedTitleAttributes(tagPrefixedTitleRuns({"工作", "b"}, "Plan <b>&"), baseList,
                                                 Color(0xFFE5483B));
  EXPECT_EQ(result.text, "#工作 #b Plan <b>&");  // plain text: nothing is markup
  const guint first = std::string("#工作 ").size();  // 8 bytes
  const guint second = first + std::string("#b ").size();
  // Order matters for the vector comparison: the base size spans the whole text first, then each
  // tag run's colour and weight follow, and the title run gets none.
  const std::vector<Span> expected = {
      {PANGO_ATTR_ABSOLUTE_SIZE, 0, G_MAXUINT, 14},
      {PANGO_ATTR_FOREGROUND, 0, first, 0xE5},
      {PANGO_ATTR_WEIGHT, 0, first, 600},
      {PANGO_ATTR_FOREGROUND, first, second, 0xE5},
      {PANGO_ATTR_WEIGHT, first, second, 600},
  };
  EXPECT_EQ(spansOf(result.attributes), expected);

  // No tags: the title alone, with the base attributes only.
  const auto plain = tagPrefixedTitleAttributes(tagPrefixedTitleRuns({}, "Plan"), Pango::AttrList(), Color(0xFF000000));
  EXPECT_EQ(plain.text, "Plan");
  EXPECT_TRUE(spansOf(plain.attributes).empty());
}

}  // namespace
}  // namespace kelvara
