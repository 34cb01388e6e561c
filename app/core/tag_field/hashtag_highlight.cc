/*
 * Turns the byte ranges from hashtagHighlightRanges into a Pango attribute list, giving each range
 * a foreground colour and a font weight.
 */
#include "app/core/tag_field/hashtag_highlight.h"

#include <pango/pango.h>

#include "app/core/tag_field/tag_suggestions.h"
#include "app/core/tagged_title.h"

namespace kelvara {

Pango::AttrList hashtagHighlightAttributes(std::string_view text, const PangoColor& tagColor) {
  PangoAttrList* list = pango_attr_list_new();
  for (const auto& range : hashtagHighlightRanges(text)) {
    PangoAttribute* color = pango_attr_foreground_new(tagColor.red, tagColor.green, tagColor.blue);
    color->start_index = static_cast<guint>(range.start);
    color->end_index = static_cast<guint>(range.end);
    pango_attr_list_insert(list, color);
    PangoAttribute* weight = pango_attr_weight_new(static_cast<PangoWeight>(kTagFontWeight));
    weight->start_index = static_cast<guint>(range.start);
    weight->end_index = static_cast<guint>(range.end);
    pango_attr_list_insert(list, weight);
  }
  // With false the wrapper takes over the C list without adding a reference, so the list is freed
  // along with the returned object.
  return Pango::AttrList(list, false);
}

}  // namespace kelvara
