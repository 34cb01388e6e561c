#include "app/data/sync/supabase_service.h"

#include <stdexcept>

#include "app/base/log.h"

namespace kelvara {

Task<void> SupabaseService::init() { return initWith(KELVARA_SUPABASE_URL, KELVARA_SUPABASE_ANON_KEY); }

Task<void> SupabaseService::initWith(std::string_view url, std::string_view anonKey) {
  if (url.empty() || anonKey.empty()) {
    debugLog("Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.");
    co_return;
  }
  throw std::runtime_error("a backend is configured, but this build has no backend client");
}

Task<void> SupabaseService::prewarm() { return readyTask(); }

}  // namespace kelvara
