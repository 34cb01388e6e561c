#include <gtest/gtest.h>

#include <glib.h>

#include "app/l10n/country.h"
#include "tests/shell/shell_fixture.h"

namespace kelvara {
namespace {

// Its own process: the root view keeps the device locale of the first view made.
class RootViewLocaleTest : public testing::ShellTest {};

TEST_F(RootViewLocaleTest, GtkTextsFollowTheProgramsLanguageWhileTheCountryGuessKeepsTheDevices) {
  g_unsetenv("LANGUAGE");
  g_unsetenv("LC_ALL");
  g_unsetenv("LC_MESSAGES");
  g_setenv("LANG", "de_DE.UTF-8", TRUE);
  changeSettings([](AppSettings s) {
    s.locale = "en";
    return s;
  });
  app();
  EXPECT_STREQ(g_getenv("LANGUAGE"), "en_US");
  EXPECT_EQ(guessCountryFromLocale(), "DE");
  changeSettings([](AppSettings s) {
    s.locale = "zh";
    return s;
  });
  EXPECT_STREQ(g_getenv("LANGUAGE"), "zh_CN");
  EXPECT_EQ(guessCountryFromLocale(), "DE");
}

}  // namespace
}  // namespace kelvara
