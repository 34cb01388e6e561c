#include "app/data/sync/row_uploads.h"

#include <optional>
#include <type_traits>
#include <utility>

#include "app/base/log.h"
#include "app/base/started_task.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/local/app_database.h"
#include "app/data/sync/sync_diagnostics.h"
#include "app/data/sync/sync_row_codec.h"
#include "app/data/sync/unsendable_rows.h"
#include "app/data/sync/upload_refusals.h"

namespace kelvara {

using nlohmann::json;

namespace {

// A batch of write-backs is one commit: one disk sync per batch instead of one per row. A
// batch is committed once the one before it is, so the uploads wait for the disk only when
// it falls far behind.
constexpr size_t kWriteBackBatch = 100;
constexpr size_t kWriteBackBacklog = 2000;

// The backend refused the row itself: a 4xx other than a failed authentication, a missing table,
// a time-out or a rate limit; or any refusal of a row whose id the backend cannot take (a
// legacy id). Such a row fails alone.
bool refusedAlone(const BackendError& error, const std::string& id) {
  const int status = error.status();
  const bool rowRefused =
      status >= 400 && status < 500 && status != 401 && status != 404 && status != 408 && status != 429;
  return rowRefused || !looksLikeUuid(id);
}

// What tells one refusal from another; empty for a refusal of the row itself, whatever the
// backend's state: a legacy id, or a value the backend cannot take as its column's type (the
// data exceptions, class 22). Rows naming one old non-uuid todo would otherwise be refused alike
// and stop every upload behind them.
std::string refusalKind(const BackendError& error, const std::string& id) {
  if (!looksLikeUuid(id) || error.code().value_or("").rfind("22", 0) == 0) return {};
  return std::to_string(error.status()) + " " + error.code().value_or("") + " " + error.message().value_or("");
}

}  // namespace

RowUploads::RowUploads(Parts parts, std::string userId, SeriesEditMarks seriesEdits,
                       std::shared_ptr<UnsendableRows> unsendable)
    : _parts(std::move(parts)),
      _userId(std::move(userId)),
      _seriesEdits(std::move(seriesEdits)),
      _unsendable(std::move(unsendable)),
      _stores{TaskSeriesDao(*_parts.db, *_parts.clock), TaskDao(*_parts.db, *_parts.clock),
              PomodoroDao(*_parts.db, *_parts.clock), SessionAttributionDao(*_parts.db, *_parts.clock),
              SettingsDao(*_parts.db)} {}

int64_t RowUploads::accepted(const std::string& table) const {
  const auto found = _tally.accepted.find(table);
  return found == _tally.accepted.end() ? 0 : found->second;
}

Task<void> RowUploads::storeWriteBacks(std::vector<std::function<void()>> jobs) {
  auto self = shared_from_this();
  if (jobs.empty()) co_return;
  auto work = [jobs = std::move(jobs)](Connection&) {
    for (const auto& job : jobs) job();
  };
  co_await _parts.db->transaction(std::move(work));
}

template <typename Kind>
Task<ConditionalUpload> RowUploads::send(typename Kind::Row row, nlohmann::ordered_json wire) {
  auto self = shared_from_this();
  BackendRowKey key = Kind::backendKey(row);
  if constexpr (std::is_same_v<Kind, TaskUploadKind>) {
    if (std::optional<json> changed = _seriesEdits.changedColumns(row)) {
      json whole(std::move(wire));
      co_return co_await uploadChangedColumns(_parts.client, std::move(key), std::move(*changed), std::move(whole),
                                              row.updatedAt);
    }
  }
  std::string body = wire.dump();
  co_return co_await uploadIfNewer(_parts.client, std::move(key), std::move(body), row.updatedAt);
}

template <typename Kind>
Task<void> RowUploads::upload(std::vector<typename Kind::Row> rows) {
  auto self = shared_from_this();
  const std::string table(Kind::table);
  _tally.given += static_cast<int64_t>(rows.size());
  std::erase_if(rows, [&](const typename Kind::Row& row) { return row.userId && *row.userId != _userId; });
  if (_refusals.stopped()) {
    _tally.heldBack += static_cast<int64_t>(rows.size());
    co_return;
  }
  std::vector<std::function<void()>> writeBacks;
  // At most one batch commits at a time, overlapping the next batch's uploads.
  std::optional<Completion<void>> storing;
  std::exception_ptr failure;
  for (size_t i = 0; i < rows.size(); ++i) {
    const typename Kind::Row& row = rows[i];
    const std::string key = Kind::key(row);
    std::string sent;
    try {
      nlohmann::ordered_json wire = Kind::toWire(row, _userId);
      sent = wire.dump();
      if (_unsendable->holds(table, key, sent)) {
        ++_tally.unsendable;
        continue;
      }
      ConditionalUpload outcome = co_await send<Kind>(row, std::move(wire));
      if (outcome.result == ConditionalUpload::Result::hidden) {
        // Another account's row under this key: the row's own refusal, never the backend's.
        _unsendable->note(table, key, sent);
        _refusals.noteRefused(table, key, {}, "the backend holds a row of this key that this upload may not replace");
        continue;
      }
      // Stored, newer or kept, the backend's row is the one to keep: the local row takes it, when
      // this version can read it. One it cannot read is left as it is, and so is the local row.
      std::optional<typename Kind::Companion> stored;
      try {
        stored = Kind::fromWire(outcome.row, _parts.clock->now());
      } catch (const SyncRowError& error) {
        debugLog("upload of " + table + " row " + key + " left as it is: the backend's row cannot be read here (" +
                 error.what() + ")");
        _unsendable->note(table, key, sent);
        ++_tally.unreadable;
        continue;
      }
      const bool marked = std::is_same_v<Kind, TaskUploadKind> && _seriesEdits.contains(key);
      json backendRow = marked ? outcome.row : json();
      writeBacks.push_back([stores = &_stores, userId = _userId, row, sent, marked, stored = std::move(*stored),
                            backendRow = std::move(backendRow)] {
        const auto now = Kind::find(*stores, row);
        const bool unchanged = now && Kind::toWire(*now, userId).dump() == sent;
        if (unchanged) Kind::store(*stores, stored);
        if constexpr (std::is_same_v<Kind, TaskUploadKind>) {
          if (marked) {
            // A series edit made while this went up still replaces only what the backend
            // holds from this upload.
            SeriesEditMarks marks = SeriesEditMarks::loadFrom(stores->settings);
            if (unchanged || !now) {
              marks.forget(row.id);
            } else {
              marks.uploadedBefore(row.id, json::parse(sent), backendRow);
            }
            marks.storeIn(stores->settings);
          }
        }
      });
      ++_tally.accepted[table];
      _refusals.noteUploaded();
    } catch (const BackendError& error) {
      const std::string kind = refusalKind(error, key);
      if (!refusedAlone(error, key)) {
        failure = std::current_exception();
      } else {
        if (kind.empty()) _unsendable->note(table, key, sent);
        if (_refusals.noteRefused(table, key, kind, error.what())) {
          _tally.heldBack += static_cast<int64_t>(rows.size() - i - 1);
          break;
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) break;
    const bool previousStored = !storing || storing->done();
    if ((writeBacks.size() >= kWriteBackBatch && previousStored) || writeBacks.size() >= kWriteBackBacklog) {
      if (storing) {
        Completion<void> previous = std::move(*storing);
        storing.reset();
        co_await previous;
      }
      std::vector<std::function<void()>> batch = std::exchange(writeBacks, {});
      storing = startNow(storeWriteBacks(std::move(batch)), "sync write-back");
    }
  }
  // Rows already uploaded stay marked, also when this table's upload failed.
  if (storing) co_await *storing;
  co_await storeWriteBacks(std::move(writeBacks));
  if (failure) std::rethrow_exception(failure);
}

template Task<void> RowUploads::upload<SeriesUploadKind>(std::vector<TaskSeriesRow>);
template Task<void> RowUploads::upload<TaskUploadKind>(std::vector<TaskRow>);
template Task<void> RowUploads::upload<SessionUploadKind>(std::vector<PomodoroSession>);
template Task<void> RowUploads::upload<AttributionUploadKind>(std::vector<SessionAttribution>);

}  // namespace kelvara
