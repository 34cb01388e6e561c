#include "app/l10n/country.h"

#include "app/l10n/device_language.h"

namespace kelvara {
namespace {

bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// UTF-8 of the regional indicator symbol for a capital letter (U+1F1E6 for "A").
std::string regionalIndicator(char letter) {
  const char32_t codePoint = U'\U0001F1E6' + static_cast<char32_t>(letter - 'A');
  return {static_cast<char>(0xF0 | (codePoint >> 18)),
          static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
          static_cast<char>(0x80 | (codePoint & 0x3F))};
}

}  // namespace

std::string countryFlagEmoji(std::optional<std::string_view> code) {
  if (!code || code->size() != 2) return {};
  const char first = toUpperAscii((*code)[0]);
  const char second = toUpperAscii((*code)[1]);
  if (!isUpperAscii(first) || !isUpperAscii(second)) return {};
  return regionalIndicator(first) + regionalIndicator(second);
}

std::optional<std::string> countryOfLocaleName(std::string_view localeName) {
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
    return countryOfLocaleName(startupLocaleName());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kelvara
