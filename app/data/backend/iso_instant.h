#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/base/time.h"

namespace kelvara {

// The backend's instants: UTC ISO-8601 text, "2026-03-01T08:05:00.000Z", with three more digits
// only when the instant has microseconds.
std::string formatUtcInstant(Instant t);

// Reads what the backend and older realtime servers send: "T" or a blank between date and
// time, optional seconds, 0-9 fraction digits (kept to the microsecond) and a zone of "Z",
// ±hh, ±hh:mm or ±hhmm. A text without zone, or anything else, gives none.
std::optional<Instant> parseInstantLenient(std::string_view text);

}  // namespace kelvara
