#pragma once

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// Where a window was and how large: `x`, `y` the top-left corner of its frame on the screen,
// `width`, `height` its content, without the window manager's decorations.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// `placement` moved (and shrunk when it must be) so that the whole window, decorations of
// `decorations` size included, lies inside `area`. A window that cannot shrink enough (its
// minimum size) keeps its top-left corner in the area.
Placement clampIntoArea(Placement placement, engine::Size decorations, engine::Rect area);

}  // namespace kelvara::plugins
