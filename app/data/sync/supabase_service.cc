/*
 * Keeps the process's single backend client. init() creates and starts it once, from the
 * configured address and key, using the injected clock and scheduler or the built-in defaults.
 * prewarm() then sends one tiny read through it. Until init succeeds, client() is empty and
 * prewarm does nothing.
 */
#include "app/data/sync/supabase_service.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/time.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/rest_request.h"
#include "app/data/backend/session_store.h"

namespace kelvara {

// The holder is allocated on first call and never deleted, so it is never destroyed at exit.
SupabaseService& SupabaseService::instance() {
  // Process-wide by design, like the connection it holds.
  static SupabaseService* service =
      new SupabaseService(SupabaseConfig{KELVARA_SUPABASE_URL, KELVARA_SUPABASE_ANON_KEY});
  return *service;
}

SupabaseService& supabaseService() { return SupabaseService::instance(); }

SupabaseService::SupabaseService(SupabaseConfig config) : _config(std::move(config)) {}

SupabaseService::~SupabaseService() = default;

Task<void> SupabaseService::init() {
  if (_client) co_return;
  if (!_config.provided()) {
    debugLog("Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.");
    co_return;
  }
  // These are static so that the references given to BackendClient::create stay valid after init
  // returns.
  static SystemClock systemClock;
  static GLibScheduler mainLoopScheduler(systemClock);
  const Clock& clock = _config.clock ? *_config.clock : systemClock;
  Scheduler& scheduler = _config.scheduler ? *_config.scheduler : mainLoopScheduler;
  BackendConfig backend{_config.url, _config.anonKey,
                        _config.sessionFile.empty() ? defaultSessionFilePath() : _config.sessionFile};
  backend.realtimeHeartbeat = _config.realtimeHeartbeat;
  auto client = BackendClient::create(std::move(backend), clock, scheduler);
  client->start();
  // The client is stored only after start() returns, so if create or start raises, initialized()
  // stays false.
  _client = std::move(client);
}

Task<void> SupabaseService::prewarm() {
  if (!_client) co_return;
  auto client = _client;
  const gint64 started = g_get_monotonic_time();
  // g_get_monotonic_time counts microseconds, so 12345 elapsed gives "12".
  auto elapsedMs = [started] { return std::to_string((g_get_monotonic_time() - started) / 1000); };
  try {
    // Asks for at most one id of tasks; the answer is ignored and only the round trip matters.
    HttpRequest request = TableRead("tasks", "id").limit(1).request();
    co_await client->sendJson(std::move(request));
    debugLog("Supabase prewarm completed in " + elapsedMs() + "ms");
  } catch (...) {
    debugLog("Supabase prewarm failed (" + elapsedMs() + "ms): " + describeCurrentException());
  }
}

}  // namespace kelvara
