#pragma once

#include <pangomm/attrlist.h>

#include <string>
#include <vector>

#include "app/core/color.h"
#include "app/core/tagged_title.h"

namespace kelvara {

// A tagged title as plain text and Pango attributes, for Gtk::Label::set_text followed by
// set_attributes (never markup: titles and tags are the user's text).
struct TitleAttributes {
  std::string text;
  Pango::AttrList attributes;
};

// The runs joined into one text. `base` applies where its attributes say (new attributes
// cover the whole text); each tag run gets `tagColor` and weight 600 over it, at its UTF-8
// byte offsets.
TitleAttributes tagPrefixedTitleAttributes(const std::vector<TitleRun>& runs, const Pango::AttrList& base,
                                           Color tagColor);

}  // namespace kelvara
