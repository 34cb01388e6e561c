#pragma once

#include <cstdint>
#include <string>

#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "bench/bench_scale.h"

namespace kelvara::benchdata {

// The benchmarks' history: three years of 50,000 todos (some tagged, every tenth a sub-todo)
// and 200,000 pomodoro sessions, with an attribution per completed work period (a smoke run:
// 500 and 2,000).
inline const int kTodos = scaled(50'000, 500);
inline const int kSessions = scaled(200'000, 2'000);
inline constexpr int64_t kDay = 86'400;
inline const Instant kNow = fromUnixSeconds(1'741'176'000);  // 2025-03-05 12:00 UTC

class FixedClock final : public Clock {
 public:
  Instant now() const override { return kNow; }
};

std::string makeTempDir();
void removeDatabase(const std::string& path);
// Fills the history in one transaction.
void fillHistory(AppDatabase& db);

}  // namespace kelvara::benchdata
