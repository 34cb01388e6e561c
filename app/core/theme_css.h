#pragma once

#include <string>

#include "app/core/app_theme.h"

namespace kelvara {

// The CSS classes through which our own widgets take the theme's component styles. GTK's own
// widgets (buttons with "suggested-action", entries, switches, scales, separators, list rows,
// notebooks, progress bars, menus, header bars) are styled without a class.
namespace theme_class {
inline constexpr char filledButton[] = "kv-filled";       // also button.suggested-action
inline constexpr char outlinedButton[] = "kv-outlined";
inline constexpr char textButton[] = "kv-text-action";
inline constexpr char iconButton[] = "kv-icon-button";   // also button.image-button
inline constexpr char card[] = "kv-card";
inline constexpr char inputField[] = "kv-input";         // a box drawn like an entry
inline constexpr char listTile[] = "kv-list-tile";       // also list rows
inline constexpr char dialog[] = "kv-dialog";
inline constexpr char bottomSheet[] = "kv-bottom-sheet";
inline constexpr char segmented[] = "kv-segmented";      // a box of toggle buttons
inline constexpr char popupMenu[] = "kv-popup-menu";     // also menus and popovers
inline constexpr char chip[] = "kv-chip";                // a toggle button; :checked is selected
inline constexpr char calendarDay[] = "kv-calendar-day";  // a toggle button; :checked is the chosen day
inline constexpr char tabBar[] = "kv-tab-bar";           // a box of toggle buttons; also notebooks
inline constexpr char hint[] = "kv-hint";                // also .dim-label
inline constexpr char error[] = "kv-error";              // an input field or entry in error
inline constexpr char spinner[] = "kv-spinner";          // a busy indicator drawn in its colour
}  // namespace theme_class

// The class of a text style, "kv-display-large" … "kv-label-small".
const char* textStyleClass(TextStyleRole role);

// GTK CSS for the whole program from one theme: named colours ("kv_" + role, palette field or
// token, e.g. @kv_primary, @kv_success_soft, @kv_background, for Gtk::StyleContext::lookup_color
// and for other style sheets), the font family with its Chinese fallbacks, the text style
// classes and the component styles. GTK 3 has no line height in CSS: labels that need one take
// TextStyle::height through Pango attributes.
std::string buildThemeCss(const AppTheme& theme);

}  // namespace kelvara
