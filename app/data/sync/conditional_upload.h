#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/task.h"
#include "app/base/time.h"

namespace kelvara {

class BackendClient;

// Where a row lives on the backend: its table and the columns and values of its key.
struct BackendRowKey {
  std::string table;
  std::vector<std::pair<std::string, std::string>> columns;
  std::optional<std::string> onConflict;  // the insert's conflict target, when the table's uploads name one
};

// How an upload that never replaces a newer backend row ended.
struct ConditionalUpload {
  enum class Result {
    stored,        // `row` is the row as the backend stored it from this upload
    backendNewer,  // the backend's row is the newer one: `row` is that row, left as it was
    // The upload would change nothing the backend still holds as it was: `row` is the
    // backend's row, left as it was.
    backendKept,
    // The backend has a row of this key that this account may neither see nor write (or one
    // without a stamp, which no conditional write can replace).
    hidden,
  };
  Result result = Result::stored;
  nlohmann::json row;
};

// Uploads `bodyJson`, the row in its wire form stamped `stamp`, so that it never replaces a
// backend row with a newer stamp (at the store's precision, whole seconds): an update filtered
// by the key and a stamp that is not newer; when it changed nothing, an insert that leaves a
// present row alone; when that stored nothing either, the backend's row is read. One found not
// newer after all (another client wrote it between the update and the insert) starts it over,
// a few times. A refused request raises its BackendError.
//
// An equal stamp is replaced: an edit made here within the second of its previous upload must
// reach the backend, as the pull keeps the local row of an equal stamp.
Task<ConditionalUpload> uploadIfNewer(std::shared_ptr<BackendClient> client, BackendRowKey key,
                                      std::string bodyJson, Instant stamp);

// Uploads only the columns of `was` (wire column → the value this device changed it from), from
// `row`, the whole row in its wire form stamped `stamp`: an update filtered by the key, a stamp
// that is not newer, and each of those columns still holding its value in `was`. When that
// changed nothing, the backend's row is read: columns another client changed since are left
// out and the rest tried again, filtered by the stamp that read found; with none left, the
// backend's row is kept. A value too long to filter by is compared on such a read first. A row
// the backend does not show is uploaded whole by uploadIfNewer.
Task<ConditionalUpload> uploadChangedColumns(std::shared_ptr<BackendClient> client, BackendRowKey key,
                                             nlohmann::json was, nlohmann::json row, Instant stamp);

}  // namespace kelvara
