#pragma once

#include "app/core/color.h"

namespace kelvara {

// The ten colours the whole look is built from, one set for light and one for dark.
struct ThemeTokens {
  Color background;  // page background, app bar, unselected segments
  Color surface;     // cards, dialogs, sheets, menus
  Color primary;     // the tomato red: primary actions, focus, selection, work phase
  Color amber;       // secondary accent, break phases
  Color green;       // tertiary accent, success
  Color border;      // outlines, dividers, hairlines
  Color text;        // body text and icons
  Color textMuted;   // secondary text, hints, inactive items
  Color danger;      // errors
  Color warning;     // things due soon
};

inline constexpr ThemeTokens kLightTokens{
    .background = Color(0xFFFAF6F0),
    .surface = Color(0xFFFFFFFF),
    .primary = Color(0xFFE5483B),
    .amber = Color(0xFFD6A24A),
    .green = Color(0xFF5C9A4E),
    .border = Color(0xFFE7DED2),
    .text = Color(0xFF2A211B),
    .textMuted = Color(0xFF8A7E70),
    .danger = Color(0xFFD2483B),
    .warning = Color(0xFFE08A2B),
};

// In the dark set primary and danger are the same colour.
inline constexpr ThemeTokens kDarkTokens{
    .background = Color(0xFF1B1714),
    .surface = Color(0xFF262019),
    .primary = Color(0xFFFF6A5C),
    .amber = Color(0xFFE0B25E),
    .green = Color(0xFF7FB86F),
    .border = Color(0xFF3A3128),
    .text = Color(0xFFF3ECE3),
    .textMuted = Color(0xFFA89A88),
    .danger = Color(0xFFFF6A5C),
    .warning = Color(0xFFF0A24A),
};

}  // namespace kelvara
