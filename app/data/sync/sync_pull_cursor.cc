/*
 * Stores and compares pull cursors: a UTC stamp, optionally followed by a JSON list of key
 * strings. Comparisons order by stamp first, then lexicographically by key.
 */
#include "app/data/sync/sync_pull_cursor.h"

#include <nlohmann/json.hpp>

#include "app/data/backend/iso_instant.h"

namespace kelvara {

std::string formatPullCursor(const PullCursor& cursor) {
  std::string text = formatUtcInstant(cursor.stamp);
  if (!cursor.key.empty()) text += " " + nlohmann::json(cursor.key).dump();
  return text;
}

std::optional<PullCursor> parsePullCursor(std::string_view text) {
  const size_t list = text.find('[');
  // The stamp is everything before the first '['; trailing blanks are dropped, so "T [..]" reads
  // its stamp as T.
  std::string_view stampText = text.substr(0, list);
  while (!stampText.empty() && stampText.back() == ' ') stampText.remove_suffix(1);
  const auto stamp = parseInstantLenient(stampText);
  if (!stamp) return std::nullopt;
  PullCursor cursor{*stamp, {}};
  if (list == std::string_view::npos) return cursor;
  const auto key = nlohmann::json::parse(text.substr(list), nullptr, /*allow_exceptions=*/false);
  // An empty list, a non-list, or text that fails to parse is rejected rather than read as a bare
  // stamp.
  if (!key.is_array() || key.empty()) return std::nullopt;
  for (const auto& part : key) {
    if (!part.is_string()) return std::nullopt;
    cursor.key.push_back(part.get<std::string>());
  }
  return cursor;
}

bool rowAfter(Instant stamp, const std::vector<std::string>& key, const PullCursor& cursor) {
  if (stamp != cursor.stamp) return stamp > cursor.stamp;
  // With equal stamps, a keyless cursor already covers every row of that stamp, so nothing is
  // after it. Otherwise the vector comparison is lexicographic, e.g. {"b"} is after {"a","z"}.
  return !cursor.key.empty() && key > cursor.key;
}

bool cursorPast(const PullCursor& later, const PullCursor& earlier) {
  if (later.stamp != earlier.stamp) return later.stamp > earlier.stamp;
  if (earlier.key.empty()) return false;  // nothing of that stamp is left to cover
  return later.key.empty() || later.key > earlier.key;
}

}  // namespace kelvara
