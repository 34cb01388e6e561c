#pragma once

#include <pangomm/attrlist.h>
#include <pangomm/fontdescription.h>

#include "app/core/app_theme.h"

namespace kelvara {

// "Inter" with the Chinese fallbacks, at the style's size (logical pixels) and weight: for
// text that is painted rather than shown in a label (charts, the bottom bar).
Pango::FontDescription fontDescriptionFor(const TextStyle& style);

// The style's line height (a multiple of its size) as Pango attributes, for labels: GTK 3's
// CSS has no line height. Size, weight and colour come from the style's CSS class.
Pango::AttrList lineHeightAttributes(const TextStyle& style);

}  // namespace kelvara
