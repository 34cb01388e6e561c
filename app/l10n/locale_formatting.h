#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara {

// A calendar date (and optionally a time of day) formatted with a CLDR skeleton such as
// "yMd", "Md", "Hm" or "yMMMM" in the locale named by `localeName` ("en", "zh"). The value
// is taken as wall-clock fields, so the process's time zone plays no part.
std::string formatDateSkeleton(std::string_view localeName, std::string_view skeleton,
                               std::chrono::year_month_day date,
                               std::chrono::minutes timeOfDay = std::chrono::minutes(0));

enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR plural category of a whole count in the language of `localeName`.
PluralCategory pluralCategory(std::string_view localeName, int64_t count);

// The singular form for a count of exactly 1, else the plural form. The English singular
// texts spell out the 1, so no other count may take them, not even one that CLDR's English
// rule files under "one" (it reads -1 as 1).
std::string choosePlural(int64_t count, std::string_view one, std::string_view other);

}  // namespace kelvara
