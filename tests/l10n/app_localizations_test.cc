/*
 * Tests the localization classes: every fixed text exists in both languages, specific texts read
 * as expected, lookup is by language code, supported locales are recognised, and unsupported
 * locales are refused with an error.
 */
#include "app/l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

// One row per localized member: the stringized member name and what each language class returns
// for it.
struct TextRow {
  std::string member;
  std::string english;
  std::string chinese;
};

std::vector<TextRow> allTextRows() {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  std::vector<TextRow> rows;
// KELVARA_LOCALIZED_TEXTS invokes KELVARA_ROW once per entry. #member stringizes the member name,
// and the english and chinese macro arguments go unused, so the texts are read from the classes
// themselves.
#define KELVARA_ROW(member, english, chinese) rows.push_back({#member, en.member(), zh.member()});
  KELVARA_LOCALIZED_TEXTS(KELVARA_ROW)
#undef KELVARA_ROW
  return rows;
}

TEST(AppLocalizations, EveryFixedTextExistsInBothLanguagesAndDiffersUnlessItIsALanguageName) {
  const auto rows = allTextRows();
  // Pins the number of entries, so adding or removing a text means updating this count.
  EXPECT_EQ(rows.size(), 108u);
  for (const auto& row : rows) {
    EXPECT_FALSE(row.english.empty()) << row.member;
    EXPECT_FALSE(row.chinese.empty()) << row.member;
    const bool languageName = row.member == "langEn" || row.member == "langZh";
    // Only the two language names may be equal across languages. Any other identical pair counts
    // as untranslated.
    EXPECT_EQ(row.english == row.chinese, languageName) << row.member;
  }
}

TEST(AppLocalizations, TextsThatReadTheSameOrCarryPunctuationOfTheirOwn) {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  EXPECT_EQ(en.langZh(), "简体中文");
  EXPECT_EQ(en.langEn(), "English");
  // Some Chinese members deliberately share one text, such as confirmCap with confirm and
  // notesOptional with noteLabel.
  EXPECT_EQ(zh.confirmCap(), zh.confirm());
  EXPECT_EQ(zh.confirm(), "确定");
  EXPECT_EQ(zh.notesOptional(), zh.noteLabel());
  EXPECT_EQ(en.appTitle(), "Kelvara");
  EXPECT_EQ(zh.appTitle(), "凯瓦拉");
  EXPECT_EQ(en.attributionNeedSelect(), "Pick the todo this tomato belongs to, or tap \"No todo\".");
  EXPECT_EQ(zh.attributionNeedSelect(), "请先选择这个番茄归属的土豆,或点「不属于任何土豆」");
  EXPECT_EQ(en.delete_(), "Delete");
  EXPECT_EQ(zh.delete_(), "删除");
}

TEST(AppLocalizations, AppStringsForPicksTheLanguageByItsCode) {
  const auto zh = appStringsFor("zh");
  EXPECT_EQ(zh->localeName(), "zh");
  EXPECT_TRUE(isChineseStrings(*zh));
  EXPECT_EQ(zh->start(), "开始");
  const auto en = appStringsFor("en");
  EXPECT_EQ(en->localeName(), "en");
  EXPECT_FALSE(isChineseStrings(*en));
  EXPECT_EQ(en->start(), "Start");
  // Compares pointers, not contents, so two lookups must return different instances.
  EXPECT_NE(appStringsFor("en"), en) << "every lookup makes a new instance";
}

TEST(AppLocalizations, SupportedLocalesAreEnglishAndChineseWhateverTheCountry) {
  struct Case {
    const char* locale;
    bool supported;
  };
  // Support depends only on the language part, whatever the country or script. Matching is
  // case-sensitive, so "EN_us" fails, and the empty string fails too. Old codes are mapped (iw to
  // he, in to id), and anything after the dot is dropped.
  for (const Case& c : std::vector<Case>{{"en_US", true}, {"en_GB", true}, {"zh_CN", true},
                                         {"zh_TW", true}, {"zh-Hant-TW", true}, {"en", true},
                                         {"fr_FR", false}, {"", false}, {"iw_IL", false},
                                         {"EN_us", false}}) {
    EXPECT_EQ(isSupportedLocale(c.locale), c.supported) << c.locale;
  }
  EXPECT_EQ(languageCodeOfLocale("iw_IL"), "he");
  EXPECT_EQ(languageCodeOfLocale("in"), "id");
  EXPECT_EQ(languageCodeOfLocale("pt_BR.UTF-8"), "pt");
}

TEST(AppLocalizations, LookupByLocaleIgnoresTheCountryAndRefusesOtherLanguages) {
  EXPECT_EQ(lookupAppLocalizations("zh_TW")->tabTomato(), "番茄");
  EXPECT_EQ(lookupAppLocalizations("en_GB")->tabTomato(), "Tomato");
  // An unsupported locale throws UnsupportedLocaleError, and its message starts with the locale
  // quoted in full.
  try {
    lookupAppLocalizations("fr_FR");
    FAIL() << "fr_FR has no texts";
  } catch (const UnsupportedLocaleError& error) {
    EXPECT_TRUE(std::string(error.what())
                    .starts_with("AppLocalizations.delegate failed to load unsupported locale \"fr_FR\"."))
        << error.what();
  }
}

}  // namespace
}  // namespace kelvara
