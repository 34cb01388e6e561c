/*
 * Tests device language detection and the locale helpers built on it. The fixture clears the four
 * locale environment variables before each test and restores them afterwards, so each case
 * controls exactly which variables are set.
 */
#include "app/l10n/device_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/active_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/country.h"

namespace kelvara {
namespace {

// Sets the locale variables GLib reads for one test and puts the old values back afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // The four variables saved, cleared and restored around each test.
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  // Saves each set variable, then unsets it so only values the test sets are seen.
  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) _saved[name] = value;
      unsetenv(name);
    }
  }
  // Restores each saved value. Variables that were unset to begin with are unset again, removing
  // anything the test added.
  void TearDown() override {
    for (const char* name : kNames) {
      if (_saved.count(name)) {
        setenv(name, _saved[name].c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  void useLang(const char* lang) { setenv("LANG", lang, 1); }

 private:
  std::map<std::string, std::string> _saved;
};

// Only a Chinese locale gives zh. Everything else, including C, C.UTF-8 and German, gives en.
TEST_F(LocaleEnvironment, DeviceLanguageIsChineseOnlyForAChineseLocale) {
  struct Case {
    const char* lang;
    const char* code;
  };
  for (const Case& c : std::vector<Case>{{"zh_TW.UTF-8", "zh"}, {"zh_CN", "zh"}, {"en_US.UTF-8", "en"},
                                         {"C", "en"}, {"C.UTF-8", "en"}, {"de_DE.UTF-8", "en"}}) {
    useLang(c.lang);
    EXPECT_EQ(deviceLanguageCode(), c.code) << c.lang;
  }
}

// LC_ALL overrides LANG, and LANGUAGE overrides LC_ALL. With a LANGUAGE list, its first entry
// (en_GB) decides.
TEST_F(LocaleEnvironment, LanguageListAndLcAllComeBeforeLang) {
  useLang("en_US.UTF-8");
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(deviceLanguageCode(), "zh");
  setenv("LANGUAGE", "en_GB:zh_CN", 1);
  EXPECT_EQ(deviceLanguageCode(), "en");
}

// A stored code that is unsupported or empty falls back to the device language. A full locale like
// "zh_CN" is not taken as a stored code, so under C it falls back to en.
TEST_F(LocaleEnvironment, UnknownOrEmptyStoredCodeFallsBackToTheDeviceLanguage) {
  useLang("zh_CN.UTF-8");
  EXPECT_EQ(appStringsFor("fr")->localeName(), "zh");
  EXPECT_EQ(appStringsFor("")->localeName(), "zh");
  EXPECT_EQ(appStringsFor("en")->localeName(), "en");
  useLang("C");
  EXPECT_EQ(appStringsFor("zh_CN")->localeName(), "en");
  EXPECT_EQ(appStringsFor("")->localeName(), "en");
  EXPECT_EQ(appStringsFor("zh")->localeName(), "zh");
}

// nullopt means settings are still loading and gives the device language. A stored empty string is
// passed through unchanged, and appStringsFor then resolves it to the device language.
TEST_F(LocaleEnvironment, ActiveLocaleIsTheStoredOneOnceSettingsHaveLoaded) {
  useLang("zh_CN.UTF-8");
  EXPECT_EQ(activeLocaleCode(std::nullopt), "zh") << "settings still loading";
  EXPECT_EQ(activeLocaleCode(std::string("en")), "en");
  EXPECT_EQ(activeLocaleCode(std::string("")), "") << "an empty stored locale stays empty";
  EXPECT_EQ(appStringsFor(activeLocaleCode(std::string("")))->localeName(), "zh");
}

// The country comes from LANG's region part. C has none, giving nullopt.
TEST_F(LocaleEnvironment, CountryGuessReadsTheSystemLocale) {
  useLang("zh_CN.UTF-8");
  EXPECT_EQ(guessCountryFromLocale(), "CN");
  useLang("C");
  EXPECT_EQ(guessCountryFromLocale(), std::nullopt);
}

}  // namespace
}  // namespace kelvara
