/*
 * Maps two-letter country codes to flag emoji, localized names and a list sorted by name, and
 * finds the country in the device's startup locale name. Names and the code list come from ICU.
 * countryDisplayName asks uloc_getDisplayCountry for a region-only locale "und_XX" in the display
 * language, and countryCodesByName computes each name once before sorting with a collator for that
 * language. ICU failures fall back to the code itself, or to plain code-unit order when sorting.
 */
#include "app/l10n/country.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/l10n/device_language.h"

namespace kelvara {
namespace {

bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// UTF-8 of the regional indicator symbol for a capital letter (U+1F1E6 for "A").
std::string regionalIndicator(char letter) {
  // Regional indicators run A to Z from U+1F1E6, so 'C' gives U+1F1E8. All of them lie above
  // U+FFFF and so take the four-byte UTF-8 form built below.
  const char32_t codePoint = U'\U0001F1E6' + static_cast<char32_t>(letter - 'A');
  return {static_cast<char>(0xF0 | (codePoint >> 18)),
          static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
          static_cast<char>(0x80 | (codePoint & 0x3F))};
}

}  // namespace

std::string countryFlagEmoji(std::optional<std::string_view> code) {
  // The size is checked before indexing, so an empty view or a three-letter code returns empty
  // without reading past its end.
  if (!code || code->size() != 2) return {};
  const char first = toUpperAscii((*code)[0]);
  const char second = toUpperAscii((*code)[1]);
  // Digits and non-ASCII bytes are still rejected after upper-casing, so "c1" gives empty.
  if (!isUpperAscii(first) || !isUpperAscii(second)) return {};
  return regionalIndicator(first) + regionalIndicator(second);
}

std::optional<std::string> countryOfLocaleName(std::string_view localeName) {
  // The loop tries every '_', not only the first. In "zh_Hant_TW" the first is followed by "Ha",
  // which fails, and the second gives "TW".
  for (size_t i = localeName.find('_'); i != std::string_view::npos;
       i = localeName.find('_', i + 1)) {
    if (i + 2 < localeName.size() && isUpperAscii(localeName[i + 1]) &&
        isUpperAscii(localeName[i + 2])) {
      return std::string(localeName.substr(i + 1, 2));
    }
  }
  return std::nullopt;
}

std::optional<std::string> guessCountryFromLocale() {
  try {
    // Any exception thrown while reading the locale name becomes "no country".
    return countryOfLocaleName(startupLocaleName());
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

// The name is cut at the first '_', '-', '.' or '@'; a name with none of these, such as "C", is
// returned whole.
std::string languageOf(const std::string& localeName) { return localeName.substr(0, localeName.find_first_of("_-.@")); }

}  // namespace

std::string countryDisplayName(const std::string& code, const std::string& localeName) {
  if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
      !std::isalpha(static_cast<unsigned char>(code[1]))) {
    return code;
  }
  // The "und" language asks ICU for the region alone. The letters are upper-cased, so "de" and
  // "DE" name the same country.
  std::string region = "und_";
  for (char c : code) region += toUpperAscii(c);
  const std::string language = languageOf(localeName);
  UChar name[128];
  UErrorCode status = U_ZERO_ERROR;
  // A name longer than 128 UTF-16 units sets a failure status, which returns the code.
  const int32_t length = uloc_getDisplayCountry(region.c_str(), language.c_str(), name, 128, &status);
  // A region ICU does not know comes back as its own code.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0) return code;
  // 512 bytes hold the UTF-8 of 128 UTF-16 units, since one unit takes at most three bytes and a
  // surrogate pair four.
  char utf8[512];
  int32_t written = 0;
  // The status is reset so that the check below sees only the result of the conversion.
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8, sizeof utf8, &written, name, length, &status);
  if (U_FAILURE(status)) return code;
  return std::string(utf8, static_cast<size_t>(written));
}

std::vector<std::string> countryCodes() {
  std::vector<std::string> codes;
  // ICU's list ends with a null pointer, and the codes keep ICU's order.
  for (const char* const* code = icu::Locale::getISOCountries(); *code; ++code) codes.emplace_back(*code);
  return codes;
}

std::vector<std::string> countryCodesByName(std::vector<std::string> codes, const std::string& localeName) {
  struct Named {
    std::string code;
    icu::UnicodeString name;
  };
  std::vector<Named> named;
  named.reserve(codes.size());
  for (std::string& code : codes) {
    // Each name is computed once here, not inside the comparator, which would run the ICU lookup
    // twice per comparison.
    icu::UnicodeString name = icu::UnicodeString::fromUTF8(countryDisplayName(code, localeName));
    named.push_back({std::move(code), std::move(name)});
  }
  UErrorCode status = U_ZERO_ERROR;
  // If the collator cannot be created, the comparator falls back to UnicodeString's code-unit
  // order.
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(languageOf(localeName).c_str()), status));
  std::stable_sort(named.begin(), named.end(), [&](const Named& a, const Named& b) -> bool {
    if (!collator || U_FAILURE(status)) return a.name < b.name;
    UErrorCode compared = U_ZERO_ERROR;
    // The comparison's own status is not read; only UCOL_LESS counts as less, and stable_sort
    // keeps the input order of names ranked equal.
    return collator->compare(a.name, b.name, compared) == UCOL_LESS;
  });
  std::vector<std::string> sorted;
  sorted.reserve(named.size());
  for (Named& n : named) sorted.push_back(std::move(n.code));
  return sorted;
}

}  // namespace kelvara
