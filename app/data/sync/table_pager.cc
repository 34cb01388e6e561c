#include "app/data/sync/table_pager.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/base/started_task.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/json_array_elements.h"
#include "app/data/backend/rest_request.h"
#include "app/data/sync/sync_diagnostics.h"
#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

using nlohmann::json;

// The page's text, which the applier parses, and what was read here of its last rows: where the
// next page starts.
struct TablePager::Page {
  std::string body;
  size_t rows = 0;
  std::optional<PullCursor> last;  // the stamp and key of the last row with a stamp
  bool endsUnstamped = false;      // rows without a stamp come last; the rule ignores them
};

namespace {

// The stamp and key of one element's text; none when it is no object with a usable `updated_at`.
std::optional<PullCursor> elementPosition(std::string_view element, const PagedTable& table) {
  const json row = json::parse(element, nullptr, /*allow_exceptions=*/false);
  const auto stamp = remoteUpdatedAt(row);
  if (!stamp) return std::nullopt;
  PullCursor position{*stamp, {}};
  for (const auto& column : table.keyColumns) {
    auto it = row.find(column);
    // The backend's keys are never null: the page cannot be walked on from such a row.
    if (it == row.end() || !it->is_string()) {
      throw BackendProtocolError(std::string("the ") + table.name + " pull has a row without its key " + column);
    }
    position.key.push_back(it->get<std::string>());
  }
  return position;
}

// The rows after `after` in the order (updated_at, key columns), as a logic tree:
// (updated_at.gt.T, and(updated_at.eq.T, k1.gt.K1), and(updated_at.eq.T, k1.eq.K1, k2.gt.K2)…).
std::vector<std::string> rowsAfter(const PullCursor& after, const std::vector<std::string>& keyColumns) {
  const std::string stamp = quotedFilterValue(formatUtcInstant(after.stamp));
  std::vector<std::string> conditions{"updated_at.gt." + stamp};
  for (size_t i = 0; i < after.key.size() && i < keyColumns.size(); ++i) {
    std::string condition = "and(updated_at.eq." + stamp;
    for (size_t j = 0; j < i; ++j) condition += "," + keyColumns[j] + ".eq." + quotedFilterValue(after.key[j]);
    condition += "," + keyColumns[i] + ".gt." + quotedFilterValue(after.key[i]) + ")";
    conditions.push_back(std::move(condition));
  }
  return conditions;
}

std::optional<PullCursor> startOfWalk(const std::optional<PullCursor>& cursor, PullReach reach,
                                      const std::optional<PullCursor>& resumeAfter) {
  switch (reach) {
    case PullReach::whole:
      return resumeAfter;
    case PullReach::readBack:
      if (!cursor) return std::nullopt;
      return PullCursor{cursor->stamp - TablePager::kReadBackWindow, {}};
    case PullReach::pastCursor:
      break;
  }
  return cursor;
}

}  // namespace

std::vector<json> parsePage(const std::string& body, const char* table) {
  auto parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) throw BackendProtocolError(std::string("the ") + table + " pull is not JSON");
  return std::move(parsed.get_ref<json::array_t&>());
}

TablePager::TablePager(std::shared_ptr<BackendClient> client, PagedTable table, std::string userId)
    : _client(std::move(client)), _table(std::move(table)), _userId(std::move(userId)) {}

Task<TablePager::Page> TablePager::fetchPage(std::optional<PullCursor> after) {
  TableRead read(_table.name);
  read.eq("user_id", _userId);
  if (after && after->key.empty()) {
    read.gt("updated_at", formatUtcInstant(after->stamp));
  } else if (after) {
    read.anyOf(rowsAfter(*after, _table.keyColumns));
  }
  std::vector<std::string> order{"updated_at"};
  order.insert(order.end(), _table.keyColumns.begin(), _table.keyColumns.end());
  read.orderAscending(order);
  read.limit(kPageRows);
  HttpRequest request = read.request();
  HttpResponse response = co_await _client->send(std::move(request));
  // Only the last rows are parsed here, for where the next page starts; the whole page is parsed
  // when it is applied.
  const auto elements = jsonArrayElements(response.body);
  if (!elements) throw BackendProtocolError(std::string("the ") + _table.name + " pull is not a JSON list");
  Page page;
  page.rows = elements->size();
  // Rows without a stamp sort last; the next page starts after the last row with one.
  for (size_t i = elements->size(); i > 0 && !page.last; --i) {
    page.last = elementPosition((*elements)[i - 1], _table);
    if (!page.last) page.endsUnstamped = true;
  }
  page.body = std::move(response.body);
  co_return page;
}

Task<int64_t> TablePager::walk(std::optional<PullCursor> cursor, PullReach reach,
                               std::optional<PullCursor> resumeAfter, ApplyPage apply) {
  std::optional<PullCursor> position = startOfWalk(cursor, reach, resumeAfter);
  std::optional<PullCursor> saved = cursor;
  int64_t counted = 0;
  // The page being applied while the next one is read; one at a time, in order.
  std::optional<Completion<int64_t>> applying;
  std::exception_ptr failure;
  try {
    for (;;) {
      Page page = co_await fetchPage(position);
      if (page.rows == 0) break;
      // Each page must end past where it started, or the walk would never end.
      if (position && page.last && !rowAfter(page.last->stamp, page.last->key, *position)) {
        throw BackendProtocolError(std::string("the ") + _table.name + " pull did not move on: a page after " +
                                   formatPullCursor(*position) + " ends at " + formatPullCursor(*page.last) +
                                   " (the backend ignored the keyset filter)");
      }
      PageMarks marks;
      // Every row up to the page's last one has arrived; the cursor never moves back.
      if (page.last && (!saved || cursorPast(*page.last, *saved))) {
        marks.cursor = page.last;
        saved = page.last;
      }
      if (reach == PullReach::whole) marks.wholeRead = page.last;
      // The page is parsed where a core is free: here while the applier is still busy with the
      // one before (storing is the slower part), else by the applier.
      PageRows rows = std::move(page.body);
      if (applying && !applying->done()) rows = parsePage(std::get<std::string>(rows), _table.name);
      if (applying) counted += co_await *std::exchange(applying, std::nullopt);
      // Nothing is stored for an account that was signed out meanwhile (or deleted, and its rows
      // removed): the check and the start of the apply are one step on this loop, and the
      // database worker takes jobs in order.
      const auto user = _client->currentUser();
      if (!user || user->id != _userId) {
        throw std::runtime_error(std::string("the ") + _table.name + " pull stopped: the account was signed out");
      }
      applying = startNow(apply(std::move(rows), std::move(marks)), "sync page apply");
      if (!page.last || page.endsUnstamped) break;
      position = page.last;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (applying) {
    try {
      counted += co_await *applying;
    } catch (...) {
      if (failure) {
        debugLog(diagnosticWithTrace(std::string("applying a ") + _table.name + " page failed as well: ",
                                     describeCurrentException()));
      } else {
        failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return counted;
}

}  // namespace kelvara
