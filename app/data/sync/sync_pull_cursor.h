#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/time.h"

namespace kelvara {

// Where the pull of one table stands, in its order of `updated_at` and then key: every row up to
// this pair has arrived. Rows sharing a stamp are told apart by key, so a walk can stop and go on
// between them.
struct PullCursor {
  Instant stamp;
  // The key columns' values in the table's key order; empty: every row of `stamp` has arrived
  // (the form older versions stored, a stamp alone).
  std::vector<std::string> key;

  bool operator==(const PullCursor&) const = default;
};

// The stored text: the stamp in UTC ISO-8601 form, then (with a key) a blank and the key as a
// JSON list: "2026-03-01T08:05:00.123456Z [\"6f0c…\"]".
std::string formatPullCursor(const PullCursor& cursor);
// A stored text back; a stamp alone is read as such. None when it does not parse.
std::optional<PullCursor> parsePullCursor(std::string_view text);

// Whether the row (stamp, key) comes after `cursor`, that is, has not arrived by it.
bool rowAfter(Instant stamp, const std::vector<std::string>& key, const PullCursor& cursor);
// Whether `later` stands past `earlier`: it covers every row `earlier` covers, and more.
bool cursorPast(const PullCursor& later, const PullCursor& earlier);

}  // namespace kelvara
