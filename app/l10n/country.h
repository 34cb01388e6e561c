#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// The flag emoji of a two-letter country code in either case ("cn" → 🇨🇳): two regional
// indicator symbols. Empty when the code is absent or not exactly two ASCII letters.
std::string countryFlagEmoji(std::optional<std::string_view> code);

// The two capital letters after the first "_" of a locale name ("zh_CN.UTF-8" → "CN"), or
// nothing when the name carries none ("C", "en", "en_us").
std::optional<std::string> countryOfLocaleName(std::string_view localeName);

// The country found in the operating system's locale name, or nothing.
std::optional<std::string> guessCountryFromLocale();

}  // namespace kelvara
