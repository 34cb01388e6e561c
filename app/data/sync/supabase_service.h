#pragma once

#include <string_view>

#include "app/base/task.h"

namespace kelvara {

// The backend connection of the run. This build has no backend client: without a configured
// backend, init() only says so; with one, it raises, since it cannot connect.
class SupabaseService {
 public:
  static Task<void> init();
  // Warms the connection up; never raises.
  static Task<void> prewarm();

  static bool initialized() { return _initialized; }

  // init() over given build values (tests).
  static Task<void> initWith(std::string_view url, std::string_view anonKey);

 private:
  static inline bool _initialized = false;
};

}  // namespace kelvara
