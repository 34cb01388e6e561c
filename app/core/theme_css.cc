/*
 * Turns one AppTheme into the program's GTK 3 style sheet as a single string. Small helpers format
 * numbers, pixel sizes, font fragments and translucent hover layers. CssWriter collects
 * @define-color lines and selector rules in the order they are written. buildThemeCss first
 * defines the named colours, then the page and text style rules, then one block per kind of
 * widget. Later rules of equal specificity win in CSS, so the order of the rules inside a block
 * matters, as with the text button's focus radius after the shared focus rule.
 */
#include "app/core/theme_css.h"

#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

namespace kelvara {
namespace {

// Indexed by the TextStyleRole value, so the order must follow that enum and the length must equal
// kTextStyleCount.
constexpr std::array<const char*, kTextStyleCount> kTextStyleClasses = {
    "kv-display-large",  "kv-display-medium",  "kv-display-small",
    "kv-headline-large", "kv-headline-medium", "kv-headline-small",
    "kv-title-large",    "kv-title-medium",    "kv-title-small",
    "kv-body-large",     "kv-body-medium",     "kv-body-small",
    "kv-label-large",    "kv-label-medium",    "kv-label-small",
};

// Numbers as CSS wants them, independent of the C locale.
std::string num(double value) {
  // to_chars in fixed format writes the shortest digits after rounding to three decimals, always
  // with a dot: 14 → "14", 0.5 → "0.5", 1/3 → "0.333".
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, std::round(value * 1000) / 1000,
                                    std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::string px(double value) { return num(value) + "px"; }

std::string fontFamilies() {
  // Each family is quoted and comma separated, with the main family first.
  std::string out = "\"" + std::string(kFontFamily) + "\"";
  for (auto family : kFallbackFontFamilies) out += ", \"" + std::string(family) + "\"";
  return out;
}

// A translucent layer of `color` over a widget's own background, for hover and press states.
std::string overlay(Color color, double fraction) {
  // The fraction becomes an 8-bit alpha: 0.08 → lround(20.4) = 20, and 0.10 → lround(25.5) = 26.
  const std::string layer = color.withAlpha(static_cast<int>(std::lround(255 * fraction))).toCss();
  // A gradient from one colour to itself is a flat layer that background-image paints over the
  // widget's background colour.
  return "linear-gradient(" + layer + ", " + layer + ")";
}

std::string font(const TextStyle& style) {
  // Size 14 and weight 500 give "font-size: 14px; font-weight: 500;".
  return "font-size: " + px(style.size) + "; font-weight: " + std::to_string(style.weight) + ";";
}

class CssWriter {
 public:
  // Defines a name usable as @name in this style sheet and in later ones.
  void color(const char* name, Color value) { _out << "@define-color " << name << " " << value.toCss() << ";\n"; }
  void rule(const std::string& selector, const std::string& body) {
    // Writes the body on one indented line between braces.
    _out << selector << " {\n  " << body << "\n}\n";
  }
  std::string str() const { return _out.str(); }

 private:
  std::ostringstream _out;
};

}  // namespace

// Uses the same indexing as the array, so the role must be below kTextStyleCount.
const char* textStyleClass(TextStyleRole role) { return kTextStyleClasses[static_cast<size_t>(role)]; }

std::string buildThemeCss(const AppTheme& theme) {
  const AppColorScheme& s = theme.scheme;
  // Palette colours are derived from the whole theme, not from the scheme alone.
  const AppPalette palette = paletteOf(theme);
  const auto& text = theme.text;
  // Font fragments reused by several widget rules below.
  const std::string labelLarge = font(text[TextStyleRole::labelLarge]);
  const std::string bodyMedium = font(text[TextStyleRole::bodyMedium]);
  // The page colour comes from the theme rather than the scheme, and the header bar and segmented
  // buttons reuse it.
  const Color background = theme.scaffoldBackground;
  const Color primarySoft = s.primaryContainer;
  CssWriter css;

  // Named colours for widget code and for the style sheets of single screens.
  css.color("kv_background", background);
  // One @define-color for each scheme role, named "kv_" plus the role.
  css.color("kv_surface", s.surface);
  css.color("kv_primary", s.primary);
  css.color("kv_on_primary", s.onPrimary);
  css.color("kv_primary_container", s.primaryContainer);
  css.color("kv_on_primary_container", s.onPrimaryContainer);
  css.color("kv_secondary", s.secondary);
  css.color("kv_on_secondary", s.onSecondary);
  css.color("kv_secondary_container", s.secondaryContainer);
  css.color("kv_on_secondary_container", s.onSecondaryContainer);
  css.color("kv_tertiary", s.tertiary);
  css.color("kv_on_tertiary", s.onTertiary);
  css.color("kv_on_surface", s.onSurface);
  css.color("kv_surface_container_highest", s.surfaceContainerHighest);
  css.color("kv_on_surface_variant", s.onSurfaceVariant);
  css.color("kv_outline", s.outline);
  css.color("kv_outline_variant", s.outlineVariant);
  css.color("kv_error", s.error);
  css.color("kv_on_error", s.onError);
  css.color("kv_error_container", s.errorContainer);
  // Theme tokens and palette entries follow under the same prefix; other style sheets refer to
  // these names, so renaming one breaks their lookups.
  css.color("kv_hint", theme.hintColor);
  css.color("kv_divider", theme.dividerColor);
  css.color("kv_amber", palette.amber);
  css.color("kv_green", palette.green);
  css.color("kv_border", palette.border);
  css.color("kv_text_muted", palette.textMuted);
  css.color("kv_danger", palette.danger);
  css.color("kv_warning", palette.warning);
  css.color("kv_success", palette.success);
  css.color("kv_success_soft", palette.successSoft);
  css.color("kv_amber_soft", palette.amberSoft);

  // Page background and the ambient text style.
  css.rule("window, window.background, .background",
           "background-color: " + background.toCss() + "; color: " + s.onSurface.toCss() + ";");
  // Top-level containers set the font family and body medium, which their contents inherit.
  css.rule("window, tooltip, popover, menu",
           "font-family: " + fontFamilies() + "; " + bodyMedium);
  // One class per text style, in the order of kTextStyleClasses, giving size, weight and the
  // style's own colour.
  for (size_t i = 0; i < kTextStyleCount; ++i) {
    css.rule("." + std::string(kTextStyleClasses[i]),
             font(text.styles[i]) + " color: " + text.styles[i].color.toCss() + ";");
  }
  // opacity: 1 lets the hint colour alone do the dimming, whatever opacity the GTK theme gives
  // .dim-label.
  css.rule(".dim-label, ." + std::string(theme_class::hint),
           "color: " + theme.hintColor.toCss() + "; opacity: 1;");
  // Selected text and rows get the primary container as fill, with the normal text colour.
  css.rule("selection, *:selected", "background-color: " + primarySoft.toCss() +
                                        "; color: " + s.onSurface.toCss() + ";");

  // App bar: flat on the page colour, title in title large.
  css.rule("headerbar, headerbar:backdrop",
           "background-color: " + background.toCss() + "; background-image: none; color: " +
               s.onSurface.toCss() + "; box-shadow: none; border: none;");
  // The header bar title uses title large.
  css.rule("headerbar .title", font(text[TextStyleRole::titleLarge]));

  // Cards.
  const std::string shadow =
      theme.cardElevation > 0 ? "0 " + px(theme.cardElevation) + " " + px(3 * theme.cardElevation) +
                                    " " + theme.cardShadow.toCss()
                              : "none";
  // The card shadow comes from elevation e as offset e and blur 3e, e.g. 2 → "0 2px 6px" plus the
  // card shadow colour; an elevation of 0 or less gives none.
  css.rule("." + std::string(theme_class::card),
           "background-color: " + s.surface.toCss() + "; border: none; border-radius: 16px; margin: 0; box-shadow: " +
               shadow + ";");

  // Buttons: filled, outlined, text and icon.
  const std::string filled = "button.suggested-action, button." + std::string(theme_class::filledButton);
  // min-height: 0 drops any minimum height from the GTK theme, so the 14px 24px padding and label
  // large text set the size.
  css.rule(filled, "background-color: " + s.primary.toCss() + "; background-image: none; color: " +
                       s.onPrimary.toCss() +
                       "; border: none; border-radius: 12px; padding: 14px 24px; min-height: 0; box-shadow: none; "
                       "text-shadow: none; -gtk-icon-shadow: none; " +
                       labelLarge);
  // Hover paints an 8% on-primary layer over the fill; the press rule below uses 10%.
  css.rule("button.suggested-action:hover, button." + std::string(theme_class::filledButton) + ":hover",
           "background-image: " + overlay(s.onPrimary, 0.08) + ";");
  css.rule("button.suggested-action:active, button." + std::string(theme_class::filledButton) + ":active",
           "background-image: " + overlay(s.onPrimary, 0.10) + ";");
  // Disabled buttons use on-surface at alpha 31 and 97 of 255, about 12% and 38%.
  css.rule("button.suggested-action:disabled, button." + std::string(theme_class::filledButton) + ":disabled",
           "background-color: " + s.onSurface.withAlpha(31).toCss() + "; color: " +
               s.onSurface.withAlpha(97).toCss() + ";");
  // Outlined buttons share the filled shape and padding, with a transparent fill and a 1px outline
  // border.
  const std::string outlined = "button." + std::string(theme_class::outlinedButton);
  css.rule(outlined, "background-color: transparent; background-image: none; color: " +
                         s.onSurface.toCss() + "; border: 1px solid " + s.outline.toCss() +
                         "; border-radius: 12px; padding: 14px 24px; min-height: 0; box-shadow: none; text-shadow: none; " +
                         labelLarge);
  css.rule(outlined + ":hover", "background-image: " + overlay(s.onSurface, 0.08) + ";");
  css.rule(outlined + ":active", "background-image: " + overlay(s.onSurface, 0.10) + ";");
  // Text buttons have primary-coloured text, no border and smaller 8px corners.
  const std::string textButton = "button." + std::string(theme_class::textButton);
  css.rule(textButton, "background-color: transparent; background-image: none; color: " +
                           s.primary.toCss() +
                           "; border: none; border-radius: 8px; box-shadow: none; text-shadow: none; " +
                           labelLarge);
  css.rule(textButton + ":hover", "background-image: " + overlay(s.primary, 0.08) + ";");
  css.rule(textButton + ":active", "background-image: " + overlay(s.primary, 0.10) + ";");
  // Icon buttons only change colour; their size and shape stay those of the GTK theme.
  css.rule("button.image-button, button." + std::string(theme_class::iconButton),
           "color: " + s.onSurfaceVariant.toCss() + ";");

  // Keyboard focus on these buttons: a ring in the text colour a gap away from the edge, clear
  // against a filled or error-coloured fill and against the page in both themes. GTK draws it
  // only while the keyboard is in use.
  const std::string focused = "button.suggested-action:focus, button.destructive-action:focus, button." +
                              std::string(theme_class::filledButton) + ":focus, " + outlined + ":focus, " +
                              textButton + ":focus";
  // The ring radius is the button radius plus the 2px offset: 12 + 2 = 14.
  css.rule(focused, "outline-color: " + s.onSurface.toCss() +
                        "; outline-style: solid; outline-width: 2px; outline-offset: 2px; -gtk-outline-radius: 14px;");
  // This rule has the same specificity as the shared rule but comes later, so text buttons get 8 +
  // 2 = 10.
  css.rule(textButton + ":focus", "-gtk-outline-radius: 10px;");

  // Input fields: filled, outlined with radius 12; focus in primary, errors in danger.
  const std::string input = "entry, ." + std::string(theme_class::inputField);
  // Input fields look like entries, with body medium text and 12px 14px padding.
  css.rule(input, "background-color: " + theme.inputFill.toCss() + "; background-image: none; color: " +
                      s.onSurface.toCss() + "; border: 1px solid " + s.outline.toCss() +
                      "; border-radius: 12px; padding: 12px 14px; min-height: 0; box-shadow: none; " + bodyMedium);
  // 1.5 wide when focused: the half pixel is an inset shadow, so the field keeps its size.
  css.rule("entry:focus, ." + std::string(theme_class::inputField) + ":focus",
           "border-color: " + s.primary.toCss() + "; box-shadow: inset 0 0 0 0.5px " +
               s.primary.toCss() + ";");
  // It comes after the focus rule with equal specificity, so a field in error keeps the error
  // border while focused; the primary inset shadow still shows.
  css.rule("entry.error, entry." + std::string(theme_class::error) + ", ." +
               std::string(theme_class::inputField) + "." + std::string(theme_class::error),
           "border-color: " + s.error.toCss() + ";");
  // Entries inside compound widgets keep the compound widget's frame.
  css.rule("spinbutton entry, combobox entry",
           "background-color: transparent; border: none; border-radius: 0; box-shadow: none; padding: 0 8px;");

  // List tiles.
  css.rule("row, ." + std::string(theme_class::listTile),
           "border-radius: 8px; color: " + s.onSurface.toCss() + ";");
  // Icons in list rows take the secondary text colour.
  css.rule("row image, ." + std::string(theme_class::listTile) + " image",
           "color: " + s.onSurfaceVariant.toCss() + ";");

  // Dividers.
  css.rule("separator", "background-color: " + theme.dividerColor.toCss() +
                            "; background-image: none; min-width: 1px; min-height: 1px;");

  // Sliders.
  css.rule("scale trough", "background-color: " + s.outline.toCss() +
                               "; background-image: none; border: none; box-shadow: none; border-radius: 2px;");
  // The track is 4px thick across the direction of the scale.
  css.rule("scale.horizontal trough", "min-height: 4px;");
  css.rule("scale.vertical trough", "min-width: 4px;");
  css.rule("scale highlight", "background-color: " + s.primary.toCss() +
                                  "; background-image: none; border: none; box-shadow: none;");
  css.rule("scale slider", "background-color: " + s.primary.toCss() +
                               "; background-image: none; border: none; box-shadow: none;");
  // A 6px halo at alpha 30 of 255 surrounds the slider on hover and drag.
  css.rule("scale slider:hover, scale slider:active",
           "box-shadow: 0 0 0 6px " + s.primary.withAlpha(30).toCss() + ";");

  // Switches.
  css.rule("switch", "background-color: " + s.outline.toCss() +
                         "; background-image: none; border-color: transparent; box-shadow: none;");
  // The checked track is primary at alpha 110 of 255, under a knob in full primary.
  css.rule("switch:checked", "background-color: " + s.primary.withAlpha(110).toCss() + ";");
  css.rule("switch slider", "background-color: " + s.onSurfaceVariant.toCss() +
                                "; background-image: none; border-color: transparent; box-shadow: none;");
  css.rule("switch:checked slider", "background-color: " + s.primary.toCss() + ";");

  // Dialogs and bottom sheets.
  css.rule("dialog, messagedialog", "background-color: " + s.surface.toCss() + ";");
  // Our own dialog class, separate from GTK dialogs, gets 16px corners and body text.
  css.rule("." + std::string(theme_class::dialog),
           "background-color: " + s.surface.toCss() + "; border: none; border-radius: 16px; " + bodyMedium);
  css.rule("." + std::string(theme_class::dialog) + " .title, messagedialog .titlearea",
           font(text[TextStyleRole::titleLarge]));
  // Bottom sheets round only their top corners.
  css.rule("." + std::string(theme_class::bottomSheet),
           "background-color: " + s.surface.toCss() + "; border: none; border-radius: 20px 20px 0 0;");

  // Segmented buttons: a pill of toggle buttons.
  const std::string segment = "." + std::string(theme_class::segmented) + " button";
  // Segment buttons are square here; the first- and last-child rules below round the outer ends
  // into a pill.
  css.rule(segment, "background-color: " + background.toCss() + "; background-image: none; color: " +
                        s.onSurfaceVariant.toCss() + "; border: 1px solid " + s.outline.toCss() +
                        "; border-radius: 0; box-shadow: none; text-shadow: none; " + labelLarge);
  // 999px exceeds any button height, so the ends become semicircles.
  css.rule(segment + ":first-child", "border-top-left-radius: 999px; border-bottom-left-radius: 999px;");
  css.rule(segment + ":last-child", "border-top-right-radius: 999px; border-bottom-right-radius: 999px;");
  css.rule(segment + ":checked", "background-color: " + primarySoft.toCss() + "; color: " + s.primary.toCss() + ";");
  css.rule(segment + ":hover", "background-image: " + overlay(s.onSurfaceVariant, 0.08) + ";");
  // Keyboard focus shows the same 10% layer as a press.
  css.rule(segment + ":active, " + segment + ":focus",
           "background-image: " + overlay(s.onSurfaceVariant, 0.10) + ";");
  // Checked segments switch the overlay to primary; these selectors are more specific than the
  // plain :hover and :active ones, so they win.
  css.rule(segment + ":checked:hover", "background-image: " + overlay(s.primary, 0.08) + ";");
  css.rule(segment + ":checked:active, " + segment + ":checked:focus",
           "background-image: " + overlay(s.primary, 0.10) + ";");

  // Popup menus.
  css.rule("menu, .menu, popover, ." + std::string(theme_class::popupMenu),
           "background-color: " + s.surface.toCss() + "; border: none; border-radius: 8px; color: " +
               s.onSurface.toCss() + "; " + bodyMedium);
  // Menu items set body medium themselves rather than relying on inheritance.
  css.rule("menuitem", bodyMedium);

  // Tooltips: the text colour as the fill under the surface colour, square so that a screen
  // without compositing shows no corners of its own.
  css.rule("tooltip, tooltip.background",
           "background-color: " + s.onSurface.toCss() +
               "; background-image: none; border: none; border-radius: 0; box-shadow: none; text-shadow: none;");
  // Every child of a tooltip takes the surface colour for text, the inverse of the tooltip's fill,
  // with body small text.
  css.rule("tooltip *", "color: " + s.surface.toCss() + "; background-color: transparent; text-shadow: none; " +
                            font(text[TextStyleRole::bodySmall]));

  // Chips.
  const std::string chip = "." + std::string(theme_class::chip);
  // Chips use the outline colour at alpha 90 of 255 as fill, fully rounded.
  css.rule(chip, "background-color: " + s.outline.withAlpha(90).toCss() + "; background-image: none; color: " +
                     s.onSurface.toCss() +
                     "; border: none; border-radius: 999px; box-shadow: none; text-shadow: none; "
                     "padding: 6px 12px; " +
                     font(text[TextStyleRole::labelMedium]));
  // Selected chips take the primary container fill.
  css.rule(chip + ":checked", "background-color: " + primarySoft.toCss() + ";");

  // Month calendars: round day buttons, the chosen day filled, unavailable days faded.
  const std::string day = "button." + std::string(theme_class::calendarDay);
  // Day buttons have no padding, are at least 32px by 30px and are fully rounded.
  css.rule(day, "background-color: transparent; background-image: none; color: " + s.onSurface.toCss() +
                    "; border: none; border-radius: 999px; box-shadow: none; text-shadow: none; padding: 0; "
                    "min-width: 32px; min-height: 30px; " +
                    bodyMedium);
  css.rule(day + ":hover", "background-image: " + overlay(s.onSurface, 0.08) + ";");
  // The chosen day is filled with primary and written in on-primary.
  css.rule(day + ":checked", "background-color: " + s.primary.toCss() + "; color: " + s.onPrimary.toCss() + ";");
  // Unavailable days fade to the same 38% text as disabled filled buttons.
  css.rule(day + ":disabled", "color: " + s.onSurface.withAlpha(97).toCss() + ";");

  // Tab bars.
  const std::string tabs = "notebook > header tab, ." + std::string(theme_class::tabBar) + " button";
  // Tabs and tab bar buttons have transparent fills, secondary text and label large.
  css.rule(tabs, "color: " + s.onSurfaceVariant.toCss() +
                     "; background-color: transparent; background-image: none; border: none; "
                     "box-shadow: none; " +
                     labelLarge);
  // The 2px underline is an inset shadow at the bottom edge, so it takes no extra space.
  css.rule("notebook > header tab:checked, ." + std::string(theme_class::tabBar) + " button:checked",
           "color: " + s.primary.toCss() + "; box-shadow: inset 0 -2px " + s.primary.toCss() + ";");
  // Only the bottom border is drawn, in the divider colour.
  css.rule("notebook > header, ." + std::string(theme_class::tabBar),
           "border-color: " + theme.dividerColor.toCss() + "; border-style: none none solid none; border-width: 1px;");

  // Progress indicators.
  css.rule("progressbar progress", "background-color: " + s.primary.toCss() +
                                       "; background-image: none; border-color: " + s.primary.toCss() + ";");
  // The trough is primary at alpha 30 of 255 beneath the full primary bar.
  css.rule("progressbar trough", "background-color: " + s.primary.withAlpha(30).toCss() +
                                     "; background-image: none; border: none;");
  css.rule("spinner, ." + std::string(theme_class::spinner), "color: " + s.primary.toCss() + ";");
  // The rules appear in the order they were written.
  return css.str();
}

}  // namespace kelvara
