#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/task_dao.h"
#include "app/data/local/task_series_dao.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/sync/backend_auth_service.h"
#include "app/data/sync/supabase_service.h"
#include "app/data/sync/supabase_sync_service.h"
#include "tests/data/sync/loopback_server.h"
#include "tests/support/store_fixture.h"
#include "tests/support/todo_repository_fixture.h"

namespace kelvara::testing {

// The remote tables as a loopback server keeps them: rows by key, with the upsert and the
// filtered, ordered read of the REST interface, stamps answered in the backend's +00:00 form.
class RemoteTables {
 public:
  explicit RemoteTables(LoopbackServer& server);

  std::vector<nlohmann::json>& rows(const std::string& table) { return _rows[table]; }
  void put(const std::string& table, nlohmann::json row);
  // The row of `table` with key `id` (or session_id for attributions), if any.
  std::optional<nlohmann::json> find(const std::string& table, const std::string& id) const;
  // The `nth` upload (1-based) of `table` answers `status` with `body`.
  void failUpload(const std::string& table, int nth, int status, std::string body);
  // Every upload of `table` and its read answer 404 PGRST205, as for a missing table.
  void dropTable(const std::string& table) { _dropped.insert(table); }
  // Uploads of `table` wait until LoopbackServer::release().
  void holdUploads(const std::string& table) { _held.insert(table); }
  void stopHolding() { _held.clear(); }
  std::set<std::string> takenNicknames;
  // The conditional updates each table received.
  std::map<std::string, int> patches;
  // The most rows one read answers, as the hosted interface's max-rows setting.
  size_t maxRows = 1000;

 private:
  LoopbackServer& _server;
  std::map<std::string, std::vector<nlohmann::json>> _rows;
  std::map<std::string, int> _uploads;
  std::map<std::pair<std::string, int>, std::pair<int, std::string>> _faults;
  std::set<std::string> _dropped;
  std::set<std::string> _held;
};

// A real store and repositories, the backend client and the synchronisation service joining
// them, as the program puts them together. A test picks the backend through startSync().
class SyncServiceTest : public StoreTest {
 public:
  ~SyncServiceTest() override;

  // The backend at `url` with `anonKey`, its session kept in the test's folder, on the fake clock.
  SupabaseConfig backendConfig(std::string url, std::string anonKey);
  // Sets up the client over `config`, the repositories on the fake clock and the service, which
  // stamps its runs by `serviceClock` (alive as long as the test).
  void startSync(SupabaseConfig config, const Clock& serviceClock);
  // Lets what is pending finish and takes it all down, service first; a fixture whose backend
  // goes with it calls this before.
  void stopSync();

  std::unique_ptr<SupabaseService> supabase;
  std::unique_ptr<BackendAuthService> auth;
  RecordingReminderScheduler reminders;
  std::shared_ptr<TaskRepository> tasks;
  std::shared_ptr<PomodoroRepository> sessions;
  std::shared_ptr<SessionAttributionRepository> attributions;
  std::shared_ptr<SettingsRepository> settings;
  std::shared_ptr<ProfileRepository> profiles;
  std::shared_ptr<SupabaseSyncService> service;
  TaskDao taskDao{db(), time};
  TaskSeriesDao seriesDao{db(), time};
  PomodoroDao sessionDao{db(), time};
  SessionAttributionDao attributionDao{db(), time};
  int remotePomodoroWrites = 0;
  // How long the machine has slept, as the service sees it: a test moves it on for a sleep.
  Micros suspended{0};
};

// The synchronisation over a loopback server holding the remote tables, which knows the users
// "u-1" and "u-2".
class SyncRunTest : public SyncServiceTest {
 public:
  SyncRunTest();
  ~SyncRunTest() override;

  // Signs `userId` in (the loopback backend knows "u-1" and "u-2").
  void signIn(const std::string& userId = "u-1");
  void signOut();
  SyncStatus sync();

  // The requests to `path`, and those of `method` to `path`.
  std::vector<ReceivedRequest> sent(const std::string& method, const std::string& path) const;

  // Local rows stored directly, as another part of the program or an older run left them.
  std::string storeTask(const std::string& title, Instant updatedAt, std::optional<std::string> owner,
                        bool synced = false, std::optional<std::string> id = std::nullopt);
  std::optional<TaskRow> task(const std::string& id);

  LoopbackServer server;
  RemoteTables remote{server};
};

// The backend's text of a stored instant: "2026-03-01T08:05:00.000000+00:00" style.
std::string backendStamp(Instant t);

}  // namespace kelvara::testing
