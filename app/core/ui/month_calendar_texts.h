#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara {

// What a month calendar writes, in the program's language (`localeName` "en" or "zh"), never
// in the C library's.

// The month and year: "December 2026", "2026年12月".
std::string monthCalendarTitle(std::string_view localeName, int64_t year, int month);
// The weekday row, Monday first: "Mon" … "Sun"; "一" … "日".
std::array<std::string, 7> monthCalendarWeekdays(std::string_view localeName);
// The names of the paging buttons: "Previous month"/"上个月", "Next month"/"下个月".
std::string previousMonthLabel(std::string_view localeName);
std::string nextMonthLabel(std::string_view localeName);

}  // namespace kelvara
