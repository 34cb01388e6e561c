/*
 * Maps locale texts to the English or Chinese string tables. languageCodeOfLocale cuts a locale
 * down to its language and replaces withdrawn codes; lookupAppLocalizations throws for any other
 * language, while appStringsFor falls back to the device language.
 */
#include "app/l10n/app_localizations.h"

#include <array>
#include <utility>

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/l10n/device_language.h"

namespace kelvara {
namespace {

// ISO 639 codes that were withdrawn in favour of another; locales still carry them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDeprecatedLanguageCodes{{
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}}};

// A new table object per call; any language other than en or zh gives null.
std::shared_ptr<const AppLocalizations> stringsForLanguage(std::string_view language) {
  if (language == "en") return std::make_shared<AppLocalizationsEn>();
  if (language == "zh") return std::make_shared<AppLocalizationsZh>();
  return nullptr;
}

}  // namespace

UnsupportedLocaleError::UnsupportedLocaleError(std::string_view locale)
    : std::invalid_argument("AppLocalizations.delegate failed to load unsupported locale \"" +
                            std::string(locale) +
                            "\". Only English (en) and Chinese (zh) texts exist.") {}

std::string languageCodeOfLocale(std::string_view locale) {
  // The language is the text before the first of _ - . @, e.g. "zh_CN.UTF-8" gives "zh" and
  // "iw-IL" gives "iw", then "he"; text without a separator is kept whole.
  const std::string_view language = locale.substr(0, locale.find_first_of("_-.@"));
  for (const auto& [old, current] : kDeprecatedLanguageCodes) {
    if (language == old) return std::string(current);
  }
  return std::string(language);
}

// True for any locale whose language is en or zh, e.g. "en_GB" or "zh-Hant".
bool isSupportedLocale(std::string_view locale) {
  const std::string language = languageCodeOfLocale(locale);
  return language == "en" || language == "zh";
}

// Accepts full locales, reducing them first; the error message quotes the locale as given.
std::shared_ptr<const AppLocalizations> lookupAppLocalizations(std::string_view locale) {
  if (auto strings = stringsForLanguage(languageCodeOfLocale(locale))) return strings;
  throw UnsupportedLocaleError(locale);
}

// Expects a bare language code; for any other it takes the device language's table, which is null
// when that language is unsupported too.
std::shared_ptr<const AppLocalizations> appStringsFor(std::string_view languageCode) {
  if (auto strings = stringsForLanguage(languageCode)) return strings;
  return stringsForLanguage(deviceLanguageCode());
}

}  // namespace kelvara
