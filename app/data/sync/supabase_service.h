#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/base/time.h"

namespace kelvara {

class BackendClient;
class Clock;
class Scheduler;

// What the backend connection is set up with. The program's own comes from the build values
// KELVARA_SUPABASE_URL and KELVARA_SUPABASE_ANON_KEY; tests give theirs.
struct SupabaseConfig {
  std::string url;
  std::string anonKey;
  std::string sessionFile;       // empty: the application-support directory's file
  const Clock* clock = nullptr;  // none: the system clock
  Scheduler* scheduler = nullptr;  // none: the GLib main loop
  Micros realtimeHeartbeat = std::chrono::seconds(25);

  // Both the address and the key are there.
  bool provided() const { return !url.empty() && !anonKey.empty(); }
};

// The one backend connection of the process. Without build values the program runs offline.
class SupabaseService {
 public:
  // The process's holder, set up from the build values.
  static SupabaseService& instance();

  explicit SupabaseService(SupabaseConfig config);
  ~SupabaseService();
  SupabaseService(const SupabaseService&) = delete;
  SupabaseService& operator=(const SupabaseService&) = delete;

  // Sets up the client once (the stored session is restored, not awaited); without both values
  // only writes its diagnostic. A bad address raises.
  Task<void> init();
  // One small request that opens the connection early; logs its time, never raises.
  Task<void> prewarm();

  bool initialized() const { return _client != nullptr; }
  // The client when initialised, else none.
  std::shared_ptr<BackendClient> client() const { return _client; }

 private:
  SupabaseConfig _config;
  std::shared_ptr<BackendClient> _client;
};

// The process's holder (SupabaseService::instance()).
SupabaseService& supabaseService();

}  // namespace kelvara
