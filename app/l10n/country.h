#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// The flag emoji of a two-letter country code in either case ("cn" → 🇨🇳): two regional
// indicator symbols. Empty when the code is absent or not exactly two ASCII letters.
std::string countryFlagEmoji(std::optional<std::string_view> code);

// The two capital letters after the first "_" of a locale name ("zh_CN.UTF-8" → "CN"), or
// nothing when the name carries none ("C", "en", "en_us").
std::optional<std::string> countryOfLocaleName(std::string_view localeName);

// The country found in the operating system's locale name, or nothing.
std::optional<std::string> guessCountryFromLocale();

// The country's name in `localeName`'s language ("DE", "zh_CN" → "德国"); the code itself when
// it is not two letters or the country list has no name for it.
std::string countryDisplayName(const std::string& code, const std::string& localeName);

// Every two-letter country code of the country list, in capitals.
std::vector<std::string> countryCodes();

// `codes` sorted by their names in `localeName`'s language, as that language orders them.
std::vector<std::string> countryCodesByName(std::vector<std::string> codes, const std::string& localeName);

}  // namespace kelvara
