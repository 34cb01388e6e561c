#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/base/completion.h"
#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/data/local/database_error.h"
#include "app/data/local/schema_version.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/table_change_notifier.h"
#include "app/data/local/table_statements.h"

namespace kelvara {

class DatabaseWorker;
struct SettingsCompanion;  // app/data/local/setting_row.h

// The file name, and the folder below the user data directory that holds it.
inline constexpr std::string_view kDatabaseFileName = "kelvara_db.sqlite";
inline constexpr std::string_view kApplicationSupportFolder = "com.kelvara";

// g_get_user_data_dir() + "/com.kelvara/kelvara_db.sqlite".
std::string defaultDatabasePath();

// The program's SQLite file. It owns one connection and one worker thread on which every
// statement runs, in the order issued; callers await the results and the UI loop runs
// meanwhile. Nothing touches the file until the first statement, which opens it: creates
// the schema of a new file, or hands an older one to the upgrade chain. If that fails, the
// error is raised to that statement and to every later one.
//
// Calls made on the worker thread itself (inside a transaction closure) run at once
// instead of queueing: see awaitInline().
//
// With g++ 12, an aggregate or capturing-lambda temporary that owns memory must not be
// written inside a co_await expression: the compiler destroys it twice. Name it first:
//   auto work = [id = std::move(id)](Connection& c) { ... };   // not co_await run([id = ...]...)
//   co_await db.run(std::move(work));
class AppDatabase {
 public:
  static constexpr int schemaVersion = kSchemaVersion;

  // The file of the run, in the application-support directory (made, mode 0700, if missing).
  AppDatabase();
  // The file at `path` (tests; a second object on the same file waits for its locks).
  explicit AppDatabase(std::string path);
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;
  ~AppDatabase();

  const std::string& path() const { return _path; }

  // Runs `work(Connection&)` on the worker and yields what it returns (or raises what it raised).
  template <typename F>
  auto run(F work) -> Task<std::invoke_result_t<F&, Connection&>>;

  // Runs `work(Connection&)` on the worker inside one transaction (a savepoint when nested):
  // its statements take effect together or, if it raises, not at all. No awaits inside:
  // DAO calls in it run inline through awaitInline().
  template <typename F>
  auto transaction(F work) -> Task<std::invoke_result_t<F&, Connection&>> {
    return run([work = std::move(work)](Connection& connection) mutable {
      return connection.transaction([&] { return work(connection); });
    });
  }

  // One raw statement with bound parameters; yields the number of rows it changed.
  Task<int64_t> execute(std::string sql, std::vector<SqlValue> params = {});

  // Plain inserts of a change set into its table (a row with the same key is an error).
  template <typename Companion>
  Task<void> insert(Companion row);
  // Each change set inserted or, when its key exists, over that row's present columns, in
  // order and in one transaction (see upsertRows).
  template <typename Companion>
  Task<void> upsertAll(std::vector<Companion> changes);
  // Inserts the setting, or replaces the value of an existing key.
  Task<void> insertOrReplace(SettingsCompanion row);

  // Removes for good, in one transaction, every row owned by `userId` from
  // session_attributions, pomodoro_sessions, tasks, task_series and profiles, in that order.
  // Owner-less rows and settings stay.
  Task<void> deleteUserRows(std::string userId);

  // Runs what is already queued, closes the connection and ends the worker. Statements
  // issued afterwards raise DatabaseClosedError. Blocks until the queue has drained, but for
  // `limit` at most: then the running statement is interrupted (it fails and rolls back) and
  // what is still queued fails with DatabaseClosedError, so a long query cannot hold the UI.
  // Must not be called from the worker.
  static constexpr std::chrono::milliseconds kCloseLimit{3000};
  void close(std::chrono::milliseconds limit = kCloseLimit);
  bool isClosed() const;

  // UI thread: the tables that each committed write changed, delivered on the main loop
  // after the write (never from inside it).
  [[nodiscard]] Subscription onTablesChanged(std::function<void(const TableSet&)> listener) {
    return _notifier->listen(std::move(listener));
  }
  // Expires when this object is destroyed (for work that may outlive it).
  std::weak_ptr<void> lifetime() const { return _lifetime; }
  bool onWorkerThread() const;

 private:
  // Queues a job for the worker, starting it on first use; raises DatabaseClosedError after close().
  void submit(std::function<void()> job);
  // Worker only: the open connection, opening the file on first use.
  Connection& workerConnection();
  // Worker only: announces the tables changed by committed writes.
  void publishChanges();

  std::string _path;
  bool _createFolder;
  mutable std::mutex _mutex;
  bool _closed = false;
  std::unique_ptr<DatabaseWorker> _worker;
  std::shared_ptr<TableChangeNotifier> _notifier;
  std::shared_ptr<int> _lifetime;
  // Set when close() ran out of time: queued jobs then fail instead of running.
  std::atomic<bool> _refuseQueued{false};
  // Worker only, but for close() interrupting the running statement (under _connectionMutex).
  std::mutex _connectionMutex;
  std::unique_ptr<Connection> _connection;
  std::exception_ptr _openError;
};

template <typename F>
auto AppDatabase::run(F work) -> Task<std::invoke_result_t<F&, Connection&>> {
  using R = std::invoke_result_t<F&, Connection&>;
  if (onWorkerThread()) {
    if constexpr (std::is_void_v<R>) {
      work(workerConnection());
      co_return;
    } else {
      co_return work(workerConnection());
    }
  }
  Completion<R> done;
  submit([this, work = std::move(work), done]() mutable {
    if (_refuseQueued) {
      done.setError(std::make_exception_ptr(DatabaseClosedError()));
      return;
    }
    struct Empty {};
    std::optional<std::conditional_t<std::is_void_v<R>, Empty, R>> result;
    std::exception_ptr error;
    try {
      Connection& connection = workerConnection();
      if constexpr (std::is_void_v<R>) {
        work(connection);
        result.emplace();
      } else {
        result.emplace(work(connection));
      }
    } catch (...) {
      error = std::current_exception();
    }
    // Announce first: watchers then hear of the write before its caller continues.
    publishChanges();
    if (error) {
      done.setError(error);
    } else if constexpr (std::is_void_v<R>) {
      done.setValue();
    } else {
      done.setValue(std::move(*result));
    }
  });
  if constexpr (std::is_void_v<R>) {
    co_await done;
  } else {
    co_return co_await done;
  }
}

template <typename Companion>
Task<void> AppDatabase::insert(Companion row) {
  using Table = typename Companion::Table;
  checkIntegrity<Table>(row, WriteKind::insert);
  auto work = [row = std::move(row)](Connection& connection) { insertRow<Table>(connection, row); };
  co_await run(std::move(work));
}

template <typename Companion>
Task<void> AppDatabase::upsertAll(std::vector<Companion> changes) {
  using Table = typename Companion::Table;
  if (changes.empty()) co_return;
  for (const auto& change : changes) checkIntegrity<Table>(change, WriteKind::insert);
  auto work = [changes = std::move(changes)](Connection& connection) {
    upsertRows<Table>(connection, std::span<const Companion>(changes));
  };
  co_await transaction(std::move(work));
}

}  // namespace kelvara
