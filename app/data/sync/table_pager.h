#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/sync/sync_pull_cursor.h"

namespace kelvara {

class BackendClient;

// One table as the pull walks it: its name (the same on the backend and here) and key columns.
struct PagedTable {
  const char* name;
  std::vector<std::string> keyColumns;
};

// Where the walk of a table starts.
enum class PullReach {
  pastCursor,  // after the cursor: what changed since the last pull
  // A window before the cursor as well, for rows another device kept offline and uploaded since
  // with their older stamps, where this device may have missed their announcement.
  readBack,
  // Every row (the daily re-read), or the rows after where an unfinished one stopped.
  whole,
};

// A page's rows: its text, or the rows already parsed.
using PageRows = std::variant<std::string, std::vector<nlohmann::json>>;
// The rows of a page's text; a text that is no JSON list raises BackendProtocolError.
std::vector<nlohmann::json> parsePage(const std::string& body, const char* table);

// What to save once a page is applied.
struct PageMarks {
  std::optional<PullCursor> cursor;     // the table's cursor, when the page moved it forward
  std::optional<PullCursor> wholeRead;  // a whole walk's position: a failed one resumes after it
};

// Walks one table of the signed-in user by the keyset (updated_at, key), each page starting
// after the last row of the one before, never by offset, so rows sharing a stamp across a page
// boundary are neither skipped nor repeated. The next page is read while one is applied; an
// empty page ends the table.
class TablePager {
 public:
  // Applies a page and saves its marks; gives the rows it counts.
  using ApplyPage = std::function<Task<int64_t>(PageRows rows, PageMarks marks)>;

  // The hosted interface answers at most 1,000 rows per read. A backend may be set to answer
  // fewer, so a shorter page does not end the table: an empty one does.
  static constexpr int kPageRows = 1000;
  static constexpr Micros kReadBackWindow = std::chrono::hours(24 * 7);

  TablePager(std::shared_ptr<BackendClient> client, PagedTable table, std::string userId);

  // Walks from where `reach` says (`resumeAfter`: where an unfinished whole walk stopped), the
  // cursor moving only forward, and gives the sum of the pages' counts. A page read or applied
  // before a failure stays applied, its marks saved. A page whose last row does not come after
  // where it started (a backend that ignores the keyset filter answers the same page again)
  // ends the walk with a BackendProtocolError. A sign-out ends it before anything more is stored.
  Task<int64_t> walk(std::optional<PullCursor> cursor, PullReach reach, std::optional<PullCursor> resumeAfter,
                     ApplyPage apply);

 private:
  struct Page;
  Task<Page> fetchPage(std::optional<PullCursor> after);

  std::shared_ptr<BackendClient> _client;
  PagedTable _table;
  std::string _userId;
};

}  // namespace kelvara
