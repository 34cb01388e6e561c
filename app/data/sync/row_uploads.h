#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/data/sync/series_edit_marks.h"
#include "app/data/sync/upload_refusals.h"
#include "app/data/sync/upload_row_kinds.h"

namespace kelvara {

class AppDatabase;
class BackendClient;
class Clock;
class UnsendableRows;

// One run's uploads of pending rows, kind by kind (upload_row_kinds.h): one conditional write
// per row, in order, so that a newer backend row is never replaced (the local row then takes
// the backend's). An occurrence that a series edit changed while it was in step with the
// backend goes up as the columns that edit changed alone (SeriesEditMarks). The backend's rows
// are stored back in batches (one commit each) over local rows that did not change meanwhile,
// always before a failure is raised.
//
// A row the backend refuses stays pending and is noted in the refusals; the rows behind it go
// on unless the refusals stop the uploads. A row the backend can never take as it is, or whose
// newer backend row this version cannot read, is also noted as unsendable and not sent again
// until it changes. One per run.
class RowUploads : public std::enable_shared_from_this<RowUploads> {
 public:
  struct Parts {
    std::shared_ptr<BackendClient> client;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<const Clock> clock;
  };
  // What the uploads did so far.
  struct Tally {
    std::map<std::string, int64_t> accepted;  // by table: rows the backend took, or whose row was taken here
    int64_t heldBack = 0;    // rows not tried once the refusals stopped the uploads
    int64_t unreadable = 0;  // rows whose newer backend row cannot be read here
    int64_t given = 0;       // rows given, whatever their owner
    int64_t unsendable = 0;  // rows not sent as they were unsendable already
  };

  RowUploads(Parts parts, std::string userId, SeriesEditMarks seriesEdits,
             std::shared_ptr<UnsendableRows> unsendable);

  // Uploads those of `rows` that the user or nobody owns.
  template <typename Kind>
  Task<void> upload(std::vector<typename Kind::Row> rows);

  const Tally& tally() const { return _tally; }
  const UploadRefusals& refusals() const { return _refusals; }
  int64_t accepted(const std::string& table) const;
  // Rows were given, and every one was unsendable already: nothing would be sent again.
  bool onlyUnsendable() const { return _tally.given > 0 && _tally.given == _tally.unsendable; }

 private:
  template <typename Kind>
  Task<ConditionalUpload> send(typename Kind::Row row, nlohmann::ordered_json wire);
  Task<void> storeWriteBacks(std::vector<std::function<void()>> jobs);

  Parts _parts;
  std::string _userId;
  SeriesEditMarks _seriesEdits;
  std::shared_ptr<UnsendableRows> _unsendable;
  UploadRefusals _refusals;
  UploadStores _stores;
  Tally _tally;
};

}  // namespace kelvara
