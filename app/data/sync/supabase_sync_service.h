#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/completion.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/profile_dao.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/task_dao.h"
#include "app/data/local/task_series_dao.h"
#include "app/data/local/table_statements.h"
#include "app/data/sync/read_back_schedule.h"
#include "app/data/sync/row_uploads.h"
#include "app/data/sync/series_edit_marks.h"
#include "app/data/sync/sync_pull_cursor.h"
#include "app/data/sync/sync_service.h"
#include "app/data/sync/table_pager.h"
#include "app/data/sync/unsendable_rows.h"

namespace kelvara {

class AppDatabase;
class BackendClient;
class Clock;
class Connection;
class PomodoroRepository;
class RealtimeChannel;
class ProfileRepository;
class SessionAttributionRepository;
class SettingsRepository;
class TaskRepository;

// A pulled row with a usable stamp, to be weighed against the local row of its key.
struct PulledRow {
  const nlohmann::json* row;
  RowKey key;
  Instant stamp;
};

// What the backend synchronisation works on; it keeps every part alive.
struct SupabaseSyncParts {
  std::shared_ptr<BackendClient> client;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<TaskRepository> taskRepo;
  std::shared_ptr<PomodoroRepository> pomodoroRepo;
  std::shared_ptr<SessionAttributionRepository> attributionRepo;
  std::shared_ptr<SettingsRepository> settingsRepo;
  std::shared_ptr<ProfileRepository> profileRepo;
  std::shared_ptr<const Clock> clock;
  // Called once for every pomodoro session stored from the backend.
  std::function<void()> onRemotePomodoroWrite;
  // How long the machine has slept since boot (suspendedTimeSinceBoot when not given).
  std::function<Micros()> suspendedTime;
};

// Keeps the signed-in user's todos, series, sessions, attributions and profile in step with the
// backend: each run pulls what changed since the per-table cursors (newer remote rows win),
// then uploads every pending row of the user, one conditional write per row, which never
// replaces a backend row with a newer stamp. One run at a time.
//
// Only rows owned by the user or by nobody go up; a row is marked uploaded only if it did not
// change while its upload was on the way; cursors belong to one user and are reset for another.
class SupabaseSyncService final : public SyncService,
                                  public std::enable_shared_from_this<SupabaseSyncService> {
 public:
  static std::shared_ptr<SupabaseSyncService> create(SupabaseSyncParts parts);

  Task<SyncStatus> syncNow() override;
  Task<SyncStatus> status() override;
  Task<void> pullProfile() override;
  Task<ProfilePushOutcome> pushProfile() override;
  // The channel "sync:" + userId, whose row changes are applied as a pull applies them.
  void startRealtime(std::string userId) override;
  void stopRealtime() override;

  // The number of `tasks` and of `pomodoro_sessions` rows stored here.
  struct PullCounts {
    int64_t tasks = 0;
    int64_t sessions = 0;
  };

 private:
  explicit SupabaseSyncService(SupabaseSyncParts parts);

  // One run at a time: syncNow during a run waits for the one run that follows it.
  Task<SyncStatus> runNow();
  Task<void> runNext(std::vector<Completion<SyncStatus>> waiters);
  // One synchronisation run.
  Task<SyncStatus> run();

  // A table's stored pull marks, as text.
  struct TableMarks {
    std::optional<std::string> cursor;
    // An unfinished whole read: "done" for a table it has read, else the last row it applied.
    std::optional<std::string> wholeRead;
  };
  struct PullCursors {
    TableMarks series, tasks, sessions, attributions;
  };
  // What a run reads of the settings keys before it pulls, in one go.
  struct RunMarks {
    PullCursors cursors;
    bool tagsBackfillDone = false;  // once "1", the key stays "1"
    std::optional<Instant> lastWholeRead;  // when the tables were last read whole
    bool wholeReadUnfinished = false;      // one failed part-way: the next run goes on with it
  };
  // The settings keys behind the marks, in the order takeRunMarks reads their values.
  static std::vector<std::string> runMarkKeys();
  // The pull cursors of `userId` (another owner's are cleared first and none is returned) and
  // the tags backfill mark, from the stored values of runMarkKeys().
  Task<RunMarks> takeRunMarks(std::string userId, std::vector<std::optional<std::string>> stored);
  // Every table is read whole at most once a day, so rows another device uploads with stamps
  // older than the cursors still arrive.
  static constexpr Micros kWholeReadInterval = std::chrono::hours(24);
  bool wholeReadDue(std::optional<Instant> lastWholeRead) const;
  // Whether this run reads back before its cursors (see ReadBackSchedule); notes a suspend first.
  bool readBackDue();
  bool feedJoined() const;

  // One pulled table: its paging, cursor keys, and how its rows are looked up and stored.
  struct PulledTable;
  template <typename Table, typename Store>
  static PulledTable pulledTable(std::string_view cursorKey, std::string_view wholeReadKey, Store store);
  static const PulledTable kSeriesTable, kTasksTable, kSessionsTable, kAttributionsTable;
  // What applying rows did, for the work that follows their commit.
  struct AppliedRows {
    int64_t counted = 0;  // rows stored here
    int64_t sessionsStored = 0;
    std::vector<std::string> recount;  // todos whose completed pomodoros are counted again
    std::vector<std::string> skipped;  // why rows that cannot be converted were left out
    // A realtime record stands alone: one that cannot be converted raises SyncRowError instead.
    bool raiseSkipped = false;
  };
  // Reads every table past its cursor, from a window before it (`readBack`), or whole
  // (`wholeTables`: the daily re-read, which still moves the cursors only forward, and goes on
  // where an unfinished one stopped), then marks the whole read.
  Task<PullCounts> pull(std::string userId, PullCursors cursors, bool wholeTables, bool readBack);
  // How one table is walked this run.
  struct TableWalk {
    std::optional<PullCursor> cursor;
    PullReach reach = PullReach::pastCursor;
    std::optional<PullCursor> resumeAfter;
  };
  static TableWalk tableWalk(const TableMarks& marks, bool wholeTables, bool readBack);
  // Walks one table (TablePager), each page applied in one transaction and its marks saved after
  // it. A whole walk's position is saved with a cursor that moved, or when the walk stops short:
  // a re-read that finds nothing new commits nothing per page. Gives the rows stored here.
  Task<int64_t> pullTable(const PulledTable& table, std::string userId, TableWalk walk);
  // Applies a page on the database worker (parsing it there when given as text); then the work
  // that follows the commit, and the marks saved; `reached` is where a whole walk has got to,
  // whether saved or not. Gives the rows stored.
  Task<int64_t> applyPage(const PulledTable& table, PageRows page, PageMarks marks,
                          std::shared_ptr<std::optional<PullCursor>> reached);
  // On the database worker, inside a transaction: stores each of `rows` that judgeRemoteRow takes
  // (the local rows of the whole list read at once, each judged before it is converted); rows
  // without a usable stamp are ignored, rows that cannot be converted skipped.
  AppliedRows applyRowsOn(Connection& connection, const PulledTable& table, const std::vector<nlohmann::json>& rows,
                          Instant now, AppliedRows applied);
  // What follows a commit of applied rows: the remote-write ticks and the recounts.
  Task<void> afterApplied(AppliedRows applied);

  // Rows stored over the local ones, on the database worker, with one statement per table: each
  // gives for every row whether it was stored (not when the rule keeps the local row, nor when it
  // cannot be converted, then listed in `applied.skipped`, nor when it holds the local row's
  // values already).
  using PulledRows = std::vector<PulledRow>;
  // Rows whose change sets are all there is to store (todos, series).
  template <typename Companion, Companion (*fromWire)(const nlohmann::json&, Instant)>
  std::vector<bool> storeRows(Connection& connection, const PulledTable& table, const PulledRows& rows, Instant now,
                              AppliedRows& applied);
  std::vector<bool> storeSessions(Connection& connection, const PulledTable& table, const PulledRows& rows,
                                  Instant now, AppliedRows& applied);
  std::vector<bool> storeAttributions(Connection& connection, const PulledTable& table, const PulledRows& rows,
                                      Instant now, AppliedRows& applied);

  // The realtime feed's records, one at a time by the same rules.
  Task<void> applyRemoteRow(const PulledTable& table, nlohmann::json row);
  Task<void> applyRemoteSeries(nlohmann::json row);
  Task<void> applyRemoteTask(nlohmann::json row);
  Task<void> applyRemoteSession(nlohmann::json row);
  Task<void> applyRemoteAttribution(nlohmann::json row);
  Task<void> recomputeTaskCp(std::string taskId);

  // A realtime record made whole: one that lacks columns is read from the backend by its key
  // (none when the backend no longer has it, or when the local row is not older, so the rule
  // would ignore it). The local row cannot stand in for the columns left out: this device may
  // have missed their last change.
  Task<std::optional<nlohmann::json>> completeRealtimeRecord(std::string table, nlohmann::json record);
  // Whether the apply rule would store `record` of `table`: it has a usable stamp and a key, and
  // the local row is missing or older at the precision stored.
  Task<bool> wouldReplaceLocalRow(std::string table, nlohmann::json record);
  Task<std::optional<nlohmann::json>> fetchRowByKey(std::string table, nlohmann::json record);

  // Every row still to upload, whatever its owner: todos, sessions, attributions, series.
  struct PendingRows {
    std::vector<TaskRow> todos;
    std::vector<PomodoroSession> sessions;
    std::vector<SessionAttribution> attributions;
    std::vector<TaskSeriesRow> series;
    // What series edits changed on pending occurrences (read only when one is pending).
    SeriesEditMarks seriesEdits;
    // The data version the rows were read at.
    std::optional<uint32_t> version;
    bool empty() const { return todos.empty() && sessions.empty() && attributions.empty() && series.empty(); }
  };
  // The four reads in one database call; skipped while the file has not changed since they
  // last found nothing to send (the reads scan whole tables).
  Task<PendingRows> readPendingRows();
  PendingRows pendingRowsOn(Connection& connection);  // on the database worker
  // The user's profile and the pending rows, read in one database call.
  struct ProfileAndPendingRows {
    std::optional<Profile> profile;
    PendingRows pending;
  };
  Task<ProfileAndPendingRows> readProfileAndPendingRows(std::string userId);
  // Stores the backend's profile row of `userId` when it is newer than the local one.
  Task<void> applyRemoteProfile(std::string userId, nlohmann::json row);
  // pushProfile after its look-up.
  Task<ProfilePushOutcome> pushFoundProfile(std::string userId, std::optional<Profile> profile);
  // Uploads the pending rows, series first; the attributions' failure is logged alone. Notes
  // the version of the reads when every row was unsendable already, so the next run skips them.
  Task<void> uploadPending(std::shared_ptr<RowUploads> uploads, PendingRows pending);
  // The run's message: the rows the pull stored here and those the uploads moved, then the rows
  // left pending and why.
  static std::string runMessage(bool chinese, const PullCounts& received, const RowUploads& uploads);

  SupabaseSyncParts _parts;
  TaskDao _taskDao;
  TaskSeriesDao _seriesDao;
  PomodoroDao _sessionDao;
  SessionAttributionDao _attributionDao;
  ProfileDao _profileDao;
  std::shared_ptr<RealtimeChannel> _channel;
  bool _runInProgress = false;
  std::vector<Completion<SyncStatus>> _nextRunWaiters;  // of the run after the current one
  // The data version at which nothing was pending but unsendable rows; read and written on the
  // database worker only.
  std::optional<uint32_t> _nothingPendingAt;
  std::shared_ptr<UnsendableRows> _unsendable = std::make_shared<UnsendableRows>();
  ReadBackSchedule _readBack;
  std::optional<Micros> _suspendedAtLastRun;
};

}  // namespace kelvara
