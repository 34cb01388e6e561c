/*
 * Tests the country helpers: flag emoji from a two-letter code, the country parsed from a locale
 * name, display names in a given language, and the list of codes sorted by localized name.
 */
#include "app/l10n/country.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kelvara {
namespace {

// Exactly two ASCII letters, in either case, each become the matching regional indicator. Digits,
// other lengths, punctuation, non-ASCII bytes and nullopt all give an empty string.
TEST(CountryFlagEmoji, TwoLettersInEitherCaseBecomeRegionalIndicators) {
  const std::string china = "\U0001F1E8\U0001F1F3";
  EXPECT_EQ(countryFlagEmoji("cn"), china);
  EXPECT_EQ(countryFlagEmoji("CN"), china);
  EXPECT_EQ(countryFlagEmoji("aZ"), "\U0001F1E6\U0001F1FF");
  for (const char* bad : {"C1", "CHN", "", "C", "c-", "\xC3\xA9"}) {
    EXPECT_EQ(countryFlagEmoji(bad), "") << bad;
  }
  EXPECT_EQ(countryFlagEmoji(std::nullopt), "");
}

// The country must be two uppercase letters straight after an underscore. In "zh_Hans_CN" that is
// CN. A suffix after "." or "@" does not stop the match, while lowercase or short parts give
// nullopt.
TEST(GuessCountryFromLocale, FindsTwoCapitalLettersAfterAnUnderscore) {
  struct Case {
    const char* name;
    std::optional<std::string> country;
  };
  for (const Case& c : std::vector<Case>{{"zh_CN.UTF-8", "CN"},
                                         {"en_US", "US"},
                                         {"sr_RS@latin", "RS"},
                                         {"C", std::nullopt},
                                         {"en", std::nullopt},
                                         {"en_us", std::nullopt},
                                         {"en_", std::nullopt},
                                         {"en_U", std::nullopt},
                                         {"zh_Hans_CN", "CN"},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(countryOfLocaleName(c.name), c.country) << c.name;
  }
}

// Codes are accepted in either case. Codes with no known name, including digits, empty and
// markup-like text, come back unchanged.
TEST(CountryDisplayName, NamesInTheActiveLanguageElseTheCode) {
  struct Case {
    std::string code, locale, name;
  };
  const Case cases[] = {
      {"DE", "en", "Germany"}, {"de", "en_US.UTF-8", "Germany"}, {"DE", "zh", "德国"}, {"CN", "zh_CN", "中国"},
      {"JP", "en", "Japan"},   {"US", "zh", "美国"},              {"QQ", "en", "QQ"},   {"419", "en", "419"},
      {"", "en", ""},          {"<b", "en", "<b"},
  };
  for (const Case& c : cases) EXPECT_EQ(countryDisplayName(c.code, c.locale), c.name) << c.code << " " << c.locale;
}

// Every code has two characters and there are more than 200. Sorting uses the display names in the
// given language, so GB (United Kingdom) lands after JP in English.
TEST(CountryCodes, AllTwoLetterCodesSortedByTheLanguagesCollation) {
  const std::vector<std::string> codes = countryCodes();
  EXPECT_GT(codes.size(), 200u);
  for (const std::string& code : codes) EXPECT_EQ(code.size(), 2u) << code;
  EXPECT_NE(std::find(codes.begin(), codes.end(), "CN"), codes.end());

  // Returns the code's index, or the list size when the code is absent.
  const auto position = [](const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) - list.begin();
  };
  const std::vector<std::string> english = countryCodesByName({"US", "DE", "GB", "JP", "CN"}, "en");
  EXPECT_EQ(english, (std::vector<std::string>{"CN", "DE", "JP", "GB", "US"}));  // China, Germany, Japan, United…
  const std::vector<std::string> all = countryCodesByName(codes, "en");
  EXPECT_EQ(all.size(), codes.size());
  // Å sorts with A in English, not after Z.
  EXPECT_LT(position(all, "AX"), position(all, "BE"));
}

}  // namespace
}  // namespace kelvara
