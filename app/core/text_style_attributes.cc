/*
 * Turns a TextStyle into Pango font settings and into a line-height attribute list.
 */
#include "app/core/text_style_attributes.h"

#include <pango/pango.h>

#include <string>

namespace kelvara {

Pango::FontDescription fontDescriptionFor(const TextStyle& style) {
  std::string families(kFontFamily);
  for (auto family : kFallbackFontFamilies) families += "," + std::string(family);
  Pango::FontDescription font;
  font.set_family(families);
  font.set_weight(static_cast<Pango::Weight>(style.weight));
  // Absolute size in Pango units, so style.size counts pixels rather than points.
  font.set_absolute_size(style.size * PANGO_SCALE);
  return font;
}

Pango::AttrList lineHeightAttributes(const TextStyle& style) {
  PangoAttrList* list = pango_attr_list_new();
  // The attribute keeps its default range, so it covers the whole label text.
  pango_attr_list_insert(list, pango_attr_line_height_new(style.height));
  return Pango::AttrList(list, false);
}

}  // namespace kelvara
