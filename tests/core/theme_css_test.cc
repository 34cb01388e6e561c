/*
 * Checks the CSS text built from an AppTheme: the font stack, one class per text style, named
 * colours from the scheme and palette, and the light-only card shadow. It also checks the Pango
 * font and line-height attributes used for painted text.
 */
#include "app/core/theme_css.h"

#include <pango/pango.h>

#include <gtest/gtest.h>

#include <string>

#include "app/core/text_style_attributes.h"

namespace kelvara {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ThemeCss, FontFamilyWithTheChineseFallbacksInOrder) {
  const std::string css = buildThemeCss(buildAppTheme(Brightness::light));
  EXPECT_TRUE(contains(css, "font-family: \"Inter\", \"PingFang SC\", \"Microsoft YaHei\", "
                            "\"Noto Sans CJK SC\", \"Source Han Sans SC\";"));
}

TEST(ThemeCss, EveryTextStyleHasItsClass) {
  const AppTheme theme = buildAppTheme(Brightness::dark);
  const std::string css = buildThemeCss(theme);
  // Walks every role by casting 0 to kTextStyleCount − 1, so the roles must be numbered
  // contiguously from zero; the size is truncated to an int for the px value.
  for (size_t i = 0; i < kTextStyleCount; ++i) {
    const auto role = static_cast<TextStyleRole>(i);
    const TextStyle& style = theme.text[role];
    const std::string expected = "." + std::string(textStyleClass(role)) + " {\n  font-size: " +
                                 std::to_string(static_cast<int>(style.size)) + "px; font-weight: " +
                                 std::to_string(style.weight) + "; color: " + style.color.toCss() + ";";
    EXPECT_TRUE(contains(css, expected)) << expected;
  }
  EXPECT_STREQ(textStyleClass(TextStyleRole::bodyMedium), "kv-body-medium");
}

TEST(ThemeCss, NamedColoursCarryTheThemeAndThePalette) {
  const std::string light = buildThemeCss(buildAppTheme(Brightness::light));
  const std::string dark = buildThemeCss(buildAppTheme(Brightness::dark));
  // Colours print as rgba with 0–255 channels and a fractional alpha: alpha 38 gives 38/255 ≈
  // 0.149.
  EXPECT_TRUE(contains(light, "@define-color kv_primary rgba(229,72,59,1);"));
  EXPECT_TRUE(contains(dark, "@define-color kv_primary rgba(255,106,92,1);"));
  EXPECT_TRUE(contains(light, "@define-color kv_success_soft rgba(92,154,78,0.149);"));
  EXPECT_TRUE(contains(light, "@define-color kv_background rgba(250,246,240,1);"));
  EXPECT_TRUE(contains(dark, "@define-color kv_warning rgba(240,162,74,1);"));
}

TEST(ThemeCss, CardsShadowedInLightOnly) {
  const std::string light = buildThemeCss(buildAppTheme(Brightness::light));
  const std::string dark = buildThemeCss(buildAppTheme(Brightness::dark));
  // Alpha 18 prints as 18/255 ≈ 0.0706.
  EXPECT_TRUE(contains(light, "box-shadow: 0 1px 3px rgba(42,33,27,0.0706);"));
  EXPECT_TRUE(contains(dark, "border-radius: 16px; margin: 0; box-shadow: none;"));
}

TEST(TextStyleAttributes, PaintedTextAsksForInterFirstAtTheStylesPixelSize) {
  const AppTheme theme = buildAppTheme(Brightness::light);
  const TextStyle& titleLarge = theme.text[TextStyleRole::titleLarge];
  const Pango::FontDescription font = fontDescriptionFor(titleLarge);
  // Pango takes the stack as one comma-separated family string, without the CSS quotes.
  EXPECT_EQ(font.get_family(), "Inter,PingFang SC,Microsoft YaHei,Noto Sans CJK SC,Source Han Sans SC");
  EXPECT_EQ(font.get_size(), 19 * PANGO_SCALE);
  EXPECT_TRUE(font.get_size_is_absolute());
  EXPECT_EQ(font.get_weight(), Pango::WEIGHT_BOLD);

  Pango::AttrList attributes = lineHeightAttributes(titleLarge);
  PangoAttrIterator* it = pango_attr_list_get_iterator(attributes.gobj());
  // The attribute belongs to the list and is not freed here; only the iterator is destroyed.
  auto* height = reinterpret_cast<PangoAttrFloat*>(pango_attr_iterator_get(it, PANGO_ATTR_LINE_HEIGHT));
  ASSERT_NE(height, nullptr);
  EXPECT_DOUBLE_EQ(height->value, 1.3);
  pango_attr_iterator_destroy(it);
}

}  // namespace
}  // namespace kelvara
