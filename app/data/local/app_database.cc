/*
 * Runs AppDatabase's work on its worker thread: submit() queues jobs, and workerConnection() opens
 * the file on first use and records any failure to raise it again. After each job,
 * publishChanges() hands the changed tables to the notifier. close() stops the notifier, queues
 * the closing of the connection behind the pending jobs and waits for the worker for at most
 * `limit`.
 */
#include "app/data/local/app_database.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "app/data/local/database_worker.h"
#include "app/data/local/schema.h"
#include "app/data/local/schema_setup.h"

namespace kelvara {
namespace {

// SQLite's temporary directory is process-wide; it is set once, before the first open.
void setTemporaryDirectoryOnce() {
  // SQLite expects this global to hold memory from sqlite3_mprintf, so the string is made that
  // way.
  static std::once_flag once;
  std::call_once(once, [] {
    const char* directory = g_get_tmp_dir();
    if (directory && *directory) sqlite3_temp_directory = sqlite3_mprintf("%s", directory);
  });
}

void makeFolder(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  const int rc = g_mkdir_with_parents(folder, 0700);
  // errno is saved at once, before later calls can change it.
  const int error = errno;
  std::string name = folder;
  g_free(folder);
  if (rc != 0) {
    throw DatabaseError("Cannot create the application-support directory " + name + ": " + std::strerror(error));
  }
}

}  // namespace

std::string defaultDatabasePath() {
  gchar* path = g_build_filename(g_get_user_data_dir(), std::string(kApplicationSupportFolder).c_str(),
                                 std::string(kDatabaseFileName).c_str(), nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

// The delegated constructor leaves `_createFolder` false; only the default path makes its folder.
AppDatabase::AppDatabase() : AppDatabase(defaultDatabasePath()) { _createFolder = true; }

AppDatabase::AppDatabase(std::string path)
    : _path(std::move(path)),
      _createFolder(false),
      _notifier(std::make_shared<TableChangeNotifier>()),
      _lifetime(std::make_shared<int>(0)) {}

// The destructor lets no exception out, so a failing close() cannot end the program here.
AppDatabase::~AppDatabase() {
  try {
    close();
  } catch (...) {
  }
}

bool AppDatabase::onWorkerThread() const {
  std::lock_guard lock(_mutex);
  return _worker && _worker->isCurrentThread();
}

bool AppDatabase::isClosed() const {
  std::lock_guard lock(_mutex);
  return _closed;
}

void AppDatabase::submit(std::function<void()> job) {
  std::lock_guard lock(_mutex);
  if (_closed) throw DatabaseClosedError();
  // The worker thread starts with the first job, not with the object.
  if (!_worker) _worker = std::make_unique<DatabaseWorker>();
  _worker->post(std::move(job));
}

Connection& AppDatabase::workerConnection() {
  // A failed open is remembered: every later statement gets the same error without retrying.
  if (_openError) std::rethrow_exception(_openError);
  if (_connection) return *_connection;
  try {
    setTemporaryDirectoryOnce();
    if (_createFolder) makeFolder(_path);
    auto connection = std::make_unique<Connection>(_path);
    prepareSchema(*connection);
    connection->takeChangedTables();  // creating the schema is no change anyone watches
    // Locked only for the assignment, because close() reads `_connection` under this mutex to
    // interrupt it.
    std::lock_guard lock(_connectionMutex);
    _connection = std::move(connection);
  } catch (...) {
    _openError = std::current_exception();
    throw;
  }
  return *_connection;
}

void AppDatabase::publishChanges() {
  // Nothing to report before the file is open.
  if (!_connection) return;
  TableSet tables = _connection->takeChangedTables();
  // A write that changed no watched table posts nothing.
  if (!tables.empty()) _notifier->post(std::move(tables));
}

Task<int64_t> AppDatabase::execute(std::string sql, std::vector<SqlValue> params) {
  auto work = [sql = std::move(sql), params = std::move(params)](Connection& connection) {
    return connection.execute(sql, params);
  };
  co_return co_await run(std::move(work));
}

Task<void> AppDatabase::insertOrReplace(SettingsCompanion row) {
  checkIntegrity<SettingsTable>(row, WriteKind::insert);
  auto work = [row = std::move(row)](Connection& connection) {
    insertRow<SettingsTable>(connection, row, OnConflict::replace);
  };
  co_await run(std::move(work));
}

Task<void> AppDatabase::deleteUserRows(std::string userId) {
  auto work = [userId = std::move(userId)](Connection& connection) {
    const SqlValue owner = userId;
    // The table names are fixed and quoted; the user id is only bound as a parameter.
    for (const char* table : {"session_attributions", "pomodoro_sessions", "tasks", "task_series", "profiles"}) {
      connection.execute("DELETE FROM " + quoted(table) + " WHERE \"user_id\" = ?", {owner});
    }
  };
  co_await transaction(std::move(work));
}

void AppDatabase::close(std::chrono::milliseconds limit) {
  DatabaseWorker* worker = nullptr;
  {
    std::lock_guard lock(_mutex);
    // Waiting for the worker from the worker itself would never end, so this is refused.
    if (_worker && _worker->isCurrentThread()) {
      throw std::logic_error("AppDatabase::close() called from its own worker");
    }
    // A second close() returns at once.
    if (_closed) return;
    _closed = true;
    worker = _worker.get();
  }
  // Stopped first, so no listener hears of changes after close() starts.
  _notifier->stop();
  if (!worker) return;
  // The worker stays known while it drains, so calls inside queued transactions still run inline.
  worker->post([this] {
    std::lock_guard lock(_connectionMutex);
    _connection.reset();
  });
  // When time runs out, jobs still queued see `_refuseQueued` in run() and fail with
  // DatabaseClosedError, and the running statement is interrupted.
  worker->stopAndJoinWithin(limit, [this] {
    _refuseQueued = true;
    std::lock_guard lock(_connectionMutex);
    if (_connection) sqlite3_interrupt(_connection->handle());
  });
  std::lock_guard lock(_mutex);
  // After this, onWorkerThread() is false on every thread.
  _worker.reset();
}

}  // namespace kelvara
