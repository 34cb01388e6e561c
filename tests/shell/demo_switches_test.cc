/*
 * Table-driven checks of three helpers that take plain inputs. readDemoSwitches gets a lookup
 * lambda over a map in place of the process environment, screenshotPixelRatio gets optional text,
 * and redactLink and redactSecret get raw strings. Each row pairs an input with the exact value
 * expected, and a failure prints that row's input.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/base/redaction.h"
#include "app/core/demo_mode.h"
#include "app/shell/demo_screenshot.h"

namespace kelvara {
namespace {

// Tab values must be plain digits in range. "2" and "0" are accepted, and "0" still keeps the
// "tab" fallback out. "5", "x", "-1", "1.5" and " 1" with a leading space all give none.
TEST(DemoSwitches, ReadTheFirstVariableAndTheFallbackOnlyWhenItIsNotSet) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    // The brace rows list the fields in this order: seed flag, locale, initial tab.
    DemoSwitches expected;
  };
  const Case cases[] = {
      {{}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_SEED_DEMO", "1"}}, {true, std::nullopt, std::nullopt}},
      {{{"KVR_SEED_DEMO", "true"}}, {false, std::nullopt, std::nullopt}},
      // Seed: the fallback counts whenever the first is not "1".
      {{{"KVR_SEED_DEMO", "0"}, {"seed", "1"}}, {true, std::nullopt, std::nullopt}},
      {{{"seed", "yes"}}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_LOCALE", "zh"}, {"locale", "en"}}, {false, "zh", std::nullopt}},
      {{{"locale", "en"}}, {false, "en", std::nullopt}},
      // A present but invalid first variable gives none: the fallback is not read.
      {{{"KVR_LOCALE", "fr"}, {"locale", "zh"}}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_LOCALE", ""}, {"locale", "zh"}}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_INITIAL_TAB", "2"}}, {false, std::nullopt, 2}},
      {{{"KVR_INITIAL_TAB", "0"}, {"tab", "1"}}, {false, std::nullopt, 0}},
      {{{"tab", "1"}}, {false, std::nullopt, 1}},
      {{{"KVR_INITIAL_TAB", "5"}, {"tab", "1"}}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_INITIAL_TAB", "x"}}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_INITIAL_TAB", "-1"}}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_INITIAL_TAB", "1.5"}}, {false, std::nullopt, std::nullopt}},
      {{{"KVR_INITIAL_TAB", " 1"}}, {false, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    // A missing key gives nullopt, so an unset variable differs from one set to an empty string,
    // which the KVR_LOCALE="" row relies on.
    const DemoSwitches switches = readDemoSwitches([&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    std::string described;
    // The empty-environment row prints an empty description.
    for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
    EXPECT_EQ(switches, c.expected) << described;
  }
}

// Surrounding spaces (" 3 ") and exponent form ("1e0") are accepted. Trailing junk ("2x"), a comma
// decimal, zero, negatives, nan, inf and the overflowing "1e999" are rejected, and each falls back
// to 1.5, as unset and empty text do.
TEST(DemoSwitches, TheScreenshotPixelRatioIsADecimalAboveZeroElseOnePointFive) {
  const std::pair<std::optional<std::string>, double> cases[] = {
      {std::nullopt, 1.5}, {"2", 2.0},     {"1.25", 1.25}, {" 3 ", 3.0},  {"0.5", 0.5}, {"1e0", 1.0},
      {"", 1.5},           {"x", 1.5},     {"2x", 1.5},    {"1,5", 1.5},  {"0", 1.5},   {"-2", 1.5},
      {"nan", 1.5},        {"inf", 1.5},   {"1e999", 1.5},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_DOUBLE_EQ(screenshotPixelRatio(text), expected) << (text ? "\"" + *text + "\"" : "unset");
  }
}

// The scheme, the authority with its port, and the path are kept, and any query or fragment is
// swapped for the marker whatever it held. Text with no scheme is replaced whole, and a mailto
// link with neither query nor fragment passes through unchanged.
TEST(Redaction, ALoggedLinkKeepsSchemeHostAndPathOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"kelvara://sync?x=1#y", "kelvara://sync?<redacted>#<redacted>"},
      {"kelvara://login-callback#access_token=secret&refresh_token=r", "kelvara://login-callback#<redacted>"},
      {"kelvara://open/some/path?tab=timer", "kelvara://open/some/path?<redacted>"},
      {"https://example.org:8443/auth.html?app_state=s", "https://example.org:8443/auth.html?<redacted>"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"not a link token=abc", "<redacted>"},
  };
  for (const auto& [link, logged] : cases) EXPECT_EQ(redactLink(link), logged) << link;
  // Non-empty text becomes the marker, but empty text stays empty.
  EXPECT_EQ(redactSecret("abc"), "<redacted>");
  EXPECT_EQ(redactSecret(""), "");
}

}  // namespace
}  // namespace kelvara
