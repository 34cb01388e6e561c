#pragma once

#include <pangomm/attrlist.h>

#include <string_view>

namespace kelvara {

// Attributes that paint every hashtag of `text` (with the whitespace before it) in `tagColor`
// at weight 600, for Gtk::Entry::set_attributes. Offsets are UTF-8 bytes of `text`; the entry
// splices an input method's preedit (with its underline) into them itself.
Pango::AttrList hashtagHighlightAttributes(std::string_view text, const PangoColor& tagColor);

}  // namespace kelvara
