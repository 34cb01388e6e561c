#pragma once

#include <cstdlib>
#include <string_view>

namespace kelvara::benchdata {

// True in the test suite's smoke run of a benchmark (KELVARA_BENCH_SMOKE=1): each program runs
// once at its smallest size, to show that it still runs to its end and prints its figures.
// The figures of such a run mean nothing.
inline bool smokeRun() {
  const char* value = std::getenv("KELVARA_BENCH_SMOKE");
  return value && std::string_view(value) == "1";
}

// `full` normally, `smoke` in a smoke run.
inline int scaled(int full, int smoke) { return smokeRun() ? smoke : full; }

}  // namespace kelvara::benchdata
