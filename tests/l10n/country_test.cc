#include "app/l10n/country.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvara {
namespace {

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

}  // namespace
}  // namespace kelvara
