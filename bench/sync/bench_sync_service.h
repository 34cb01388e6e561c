#pragma once

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/glib_scheduler.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/repositories/reminder_scheduler.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/sync/supabase_sync_service.h"

namespace kelvara {

class BackendAuthService;
class SupabaseService;
class TaskRepository;

// The synchronisation service of the sync benchmarks, signed in to the loopback server at `url`
// with a database in a new temporary folder (removed with everything in it at the end).
class BenchSyncService {
 public:
  explicit BenchSyncService(const std::string& url);
  ~BenchSyncService();

  SystemClock clock;
  GLibScheduler scheduler{clock};
  std::string dir;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<SettingsRepository> settingsRepo;
  std::shared_ptr<TaskRepository> taskRepo;
  std::shared_ptr<SupabaseSyncService> service;
  // Whether the service's realtime channel is joined.
  bool feedJoined() const;

 private:
  class NoReminders final : public ReminderScheduler {
   public:
    void scheduleReminder(const std::string&, const std::string&, const std::vector<std::string>&, bool,
                          Instant) override {}
    void cancelReminder(const std::string&) override {}
  };
  NoReminders _reminders;
  std::unique_ptr<SupabaseService> _supabase;
  std::unique_ptr<BackendAuthService> _auth;
};

// Keeps each benchmark's real time per iteration for the ratios. Colours only on a terminal,
// as the library's own reporter does, so a log or a pipe gets plain rows.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  std::map<std::string, double> times;
};

// The real time of benchmark `ours` over that of `bare`; 0 when either did not run.
double ratio(const RatioReporter& reporter, const std::string& ours, const std::string& bare);

// One request sent by libsoup alone with the client's key and token, waited for on the main
// loop; `prepare` may add headers or a body. Gives the reply's body (empty when it failed).
std::string sendBare(SoupSession* session, const std::string& url, const char* method = "GET",
                     const std::function<void(SoupMessage*)>& prepare = {});

}  // namespace kelvara
