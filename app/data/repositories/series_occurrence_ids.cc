#include "app/data/repositories/series_occurrence_ids.h"

#include <cstdio>

#include "app/base/uuid.h"

namespace kelvara {

std::string isoUtcMillis(const DateTime& value) {
  const DateTime utc = value.toUtc();
  const int64_t year = utc.year();
  const int64_t micros = utc.instant().time_since_epoch().count();
  // Adding 1,000,000 keeps instants before the epoch positive: micros -1500 gives -1500, then
  // 998500, so 998 ms.
  const int64_t millis = ((micros % 1'000'000) + 1'000'000) % 1'000'000 / 1000;
  char yearText[24];
  if (year >= 0 && year <= 9999) {
    std::snprintf(yearText, sizeof yearText, "%04lld", static_cast<long long>(year));
  } else {
    // Year 12345 is written "+012345" and year -5 "-000005".
    std::snprintf(yearText, sizeof yearText, "%c%06lld", year < 0 ? '-' : '+',
                  static_cast<long long>(year < 0 ? -year : year));
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s-%02d-%02dT%02d:%02d:%02d.%03lldZ", yearText, utc.month(), utc.day(), utc.hour(),
                utc.minute(), utc.second(), static_cast<long long>(millis));
  return text;
}

std::string occurrenceId(std::string_view seriesId, const DateTime& date) {
  std::string name(seriesId);
  name += '|';
  name += isoUtcMillis(date);
  return uuidV5(kUuidNamespaceUrl, name);
}

std::string occurrenceIdAfterCollision(std::string_view candidate) {
  std::string name(candidate);
  name += "|next";
  return uuidV5(kUuidNamespaceUrl, name);
}

std::string subTodoCopyId(std::string_view newParentId, std::string_view childId) {
  std::string name(newParentId);
  name += '|';
  name += childId;
  return uuidV5(kUuidNamespaceUrl, name);
}

}  // namespace kelvara
