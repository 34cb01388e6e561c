// Parsing a pasted title full of distinct #tags: 256 KB and 1 MB, as the add bar would get
// them. The parse holds the UI thread, so it must stay linear in the number of tags.
#include <benchmark/benchmark.h>

#include <string>

#include "app/data/models/hashtag_scanner.h"
#include "bench/bench_scale.h"

namespace kelvara {
namespace {

std::string titleOfDistinctTags(size_t bytes) {
  std::string text = "Pasted";
  for (int i = 0; text.size() < bytes; ++i) text += " #tag" + std::to_string(i);
  return text;
}

void BM_ParseDistinctTags(benchmark::State& state) {
  const std::string text = titleOfDistinctTags(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parseHashtags(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseDistinctTags)
    ->Arg(benchdata::scaled(256 << 10, 4 << 10))
    ->Arg(benchdata::scaled(1 << 20, 16 << 10))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara

BENCHMARK_MAIN();
