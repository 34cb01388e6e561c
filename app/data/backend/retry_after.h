#pragma once

#include <optional>

#include "app/base/time.h"
#include "app/data/backend/http_request.h"

namespace kelvara {

// How long a reply asks the client to wait before the next request: its Retry-After in
// seconds, or as a date measured against the reply's own Date (the local clock only without
// one, so a clock that is off does not stretch the wait), and never more than an hour. None
// without a usable header.
std::optional<Micros> retryAfterDelay(const HttpResponse& response, Instant now);

}  // namespace kelvara
