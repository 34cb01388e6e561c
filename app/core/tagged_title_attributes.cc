/*
 * Turns title runs into one text plus a Pango attribute list that colours and bolds the tag runs
 * on top of a copy of the caller's base attributes.
 */
#include "app/core/tagged_title_attributes.h"

#include <pango/pango.h>

namespace kelvara {

namespace {

void insertRanged(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

}  // namespace

TitleAttributes tagPrefixedTitleAttributes(const std::vector<TitleRun>& runs, const Pango::AttrList& base,
                                           Color tagColor) {
  // Copies base so the caller's list stays untouched; a base wrapper holding no list starts from a
  // new empty list.
  PangoAttrList* list = base.gobj() ? pango_attr_list_copy(const_cast<PangoAttrList*>(base.gobj())) : nullptr;
  if (!list) list = pango_attr_list_new();
  std::string text;
  // Widens 8-bit channels to Pango's 16-bit range: 255 * 257 = 65535, and 0 stays 0.
  const auto channel = [](int value) { return static_cast<guint16>(value * 257); };
  for (const auto& run : runs) {
    const size_t start = text.size();
    text += run.text;
    // Title runs and empty tag runs add text but no attribute.
    if (!run.isTag || run.text.empty()) continue;
    insertRanged(list, pango_attr_foreground_new(channel(tagColor.red()), channel(tagColor.green()),
                                                 channel(tagColor.blue())),
                 start, text.size());
    // An alpha attribute is added only for translucent colours.
    if (tagColor.alpha() != 255)
      insertRanged(list, pango_attr_foreground_alpha_new(channel(tagColor.alpha())), start, text.size());
    insertRanged(list, pango_attr_weight_new(static_cast<PangoWeight>(kTagFontWeight)), start, text.size());
  }
  // The wrapper takes over the list without copying it.
  return {std::move(text), Pango::AttrList(list, false)};
}

}  // namespace kelvara
