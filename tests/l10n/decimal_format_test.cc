/*
 * Tests formatDecimal: fixed digits, half-away-from-zero rounding of the exact stored double, and
 * a point as the separator even under a comma-decimal C locale.
 */
#include "app/l10n/decimal_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvara {
namespace {

struct DecimalCase {
  double value;
  int digits;
  std::string text;
};

// Rounding uses the exact binary value: 0.25 is exact and gives 0.3, while 0.35 is stored slightly
// below and gives 0.3. Carries propagate (9.96 gives 10.0), and a negative that rounds to zero
// prints "0.0" with no sign.
const std::vector<DecimalCase> kCases = {
    {0.25, 1, "0.3"},    {2.25, 1, "2.3"},  {86.5, 0, "87"},     {2.5, 1, "2.5"},   {2, 1, "2.0"},
    {2, 0, "2"},         {0.4, 1, "0.4"},   {0.35, 1, "0.3"},    // 0.35 is stored a little below
    {9.96, 1, "10.0"},   {99.5, 0, "100"},  {0.05, 1, "0.1"},    {-2.25, 1, "-2.3"}, {-0.04, 1, "0.0"},
    {1234567.125, 2, "1234567.13"},         {0, 2, "0.00"},
};

TEST(FormatDecimalTest, RoundsHalfAwayFromZeroOnTheExactValue) {
  for (const auto& c : kCases) EXPECT_EQ(formatDecimal(c.value, c.digits), c.text) << c.value << " " << c.digits;
}

TEST(FormatDecimalTest, IgnoresACommaDecimalLocale) {
  // The name is copied into a string because the pointer setlocale returns may be overwritten by
  // the next setlocale call.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "scripts/install-deps generates de_DE.UTF-8";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 2.5);
  // The snprintf check proves the comma locale really took effect, so the following expectations
  // actually test independence from it.
  ASSERT_STREQ(printed, "2,5");  // the locale is in force
  EXPECT_EQ(formatDecimal(2.5, 1), "2.5");
  for (const auto& c : kCases) EXPECT_EQ(formatDecimal(c.value, c.digits), c.text) << c.value;
  // Puts back the numeric locale that was active before the test.
  std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
}  // namespace kelvara
