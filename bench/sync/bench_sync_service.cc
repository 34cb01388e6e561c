/*
 * Provides the shared scaffolding for the sync benchmarks. BenchSyncService makes a temporary
 * folder and a database, signs a SupabaseService in against a loopback URL, wires repositories
 * into a SupabaseSyncService, and tears everything down in reverse. RatioReporter records each
 * benchmark's adjusted real time by name, and ratio() divides two of those times. sendBare sends
 * one libsoup request with the same key and token and blocks on the default main context until the
 * reply arrives.
 */
#include "bench/sync/bench_sync_service.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/realtime_client.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/sync/backend_auth_service.h"
#include "app/data/sync/supabase_service.h"

namespace kelvara {

BenchSyncService::BenchSyncService(const std::string& url) {
  // The name returned by g_dir_make_tmp is allocated by GLib, so it is copied into `dir` and
  // freed.
  gchar* made = g_dir_make_tmp("kelvara-sync-bench-XXXXXX", nullptr);
  dir = made;
  g_free(made);
  db = std::make_shared<AppDatabase>(dir + "/kelvara_db.sqlite");
  // The config holds pointers to the `clock` and `scheduler` members. These are declared before
  // `_supabase`, so they outlive it.
  _supabase = std::make_unique<SupabaseService>(
      SupabaseConfig{url, "bench-key", dir + "/auth_session.json", &clock, &scheduler});
  runUntilComplete(_supabase->init());
  runUntilComplete(_supabase->client()->signInWithFragment("access_token=bench&refresh_token=r&expires_in=86400"));
  _auth = std::make_unique<BackendAuthService>(*_supabase);
  SupabaseSyncParts parts;
  parts.client = _supabase->client();
  parts.db = db;
  parts.taskRepo = std::make_shared<TaskRepository>(*db, *_auth, clock, scheduler, _reminders);
  parts.pomodoroRepo = std::make_shared<PomodoroRepository>(*db, *_auth, clock, scheduler);
  parts.attributionRepo = std::make_shared<SessionAttributionRepository>(*db, *_auth, clock, scheduler);
  parts.settingsRepo = std::make_shared<SettingsRepository>(*db);
  parts.profileRepo = std::make_shared<ProfileRepository>(*db, clock);
  // This uses the aliasing constructor with an empty owner. The pointer refers to the member
  // `clock` but never deletes it, so the service must not outlive this object.
  parts.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock);
  settingsRepo = parts.settingsRepo;
  taskRepo = parts.taskRepo;
  // The key is stored before create(), so it is already present when the service is built.
  runUntilComplete(parts.settingsRepo->setString("_tags_backfill_v1_done", "1"));
  service = SupabaseSyncService::create(std::move(parts));
}

// The service and task repository are released before the database closes. Every file in the
// folder is unlinked so that g_rmdir, which needs an empty folder, succeeds.
BenchSyncService::~BenchSyncService() {
  service->stopRealtime();
  service.reset();
  taskRepo.reset();
  db->close();
  if (GDir* folder = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(folder)) g_unlink((dir + "/" + name).c_str());
    g_dir_close(folder);
  }
  g_rmdir(dir.c_str());
}

// Counts as joined only when exactly one channel is joined.
bool BenchSyncService::feedJoined() const { return _supabase->client()->realtime()->joinedChannelCount() == 1; }

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  // A later run with the same name overwrites the earlier time.
  for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  ConsoleReporter::ReportRuns(runs);
}

double ratio(const RatioReporter& reporter, const std::string& ours, const std::string& bare) {
  auto a = reporter.times.find(ours);
  auto b = reporter.times.find(bare);
  // Returns 0 when either benchmark is missing or the bare time is not positive, which avoids
  // dividing by zero. For example, 150 ms over 100 ms gives 1.5.
  if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return 0;
  return a->second / b->second;
}

std::string sendBare(SoupSession* session, const std::string& url, const char* method,
                     const std::function<void(SoupMessage*)>& prepare) {
  SoupMessage* message = soup_message_new(method, url.c_str());
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  soup_message_headers_replace(headers, "apikey", "bench-key");
  soup_message_headers_replace(headers, "Authorization", "Bearer bench");
  // `prepare` runs after the fixed headers are set, so it can add to them or replace them.
  if (prepare) prepare(message);
  struct Reply {
    bool done = false;
    std::string body;
  } reply;
  // `reply` lives on this stack frame. The wait loop below must not end before the callback sets
  // `done`, or the callback would write to a dead frame.
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer out) {
        auto* reply = static_cast<Reply*>(out);
        // A failed send returns null and its error is discarded, so the body stays empty.
        if (GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr)) {
          gsize size = 0;
          const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
          reply->body.assign(data ? data : "", size);
          g_bytes_unref(bytes);
        }
        reply->done = true;
      },
      &reply);
  while (!reply.done) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(message);
  return std::move(reply.body);
}

}  // namespace kelvara
