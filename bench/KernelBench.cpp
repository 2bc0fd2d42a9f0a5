// Google Benchmark over the positions of `reversi-engine bench`: each
// position searched by the fast kernel and cell by cell, with the leaves
// per second as the items rate. `reversi-engine bench` prints the same
// comparison as one table; this form gives repetitions and statistics.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSet.h"

namespace {

void SearchBench(benchmark::State& state, const reversi::bench::BenchPosition& p, bool fast) {
  int64_t leaves = 0;
  for (auto _ : state) {
    const reversi::bench::BenchAnswer a = reversi::bench::SearchPosition(p, fast);
    benchmark::DoNotOptimize(a.value);
    leaves += a.leaves;
  }
  state.SetItemsProcessed(leaves);
}

const bool kRegistered = [] {
  static const std::vector<reversi::bench::BenchPosition> set = reversi::bench::BenchPositions();
  for (const reversi::bench::BenchPosition& p : set) {
    std::string name = p.name + (p.cut ? " cut" : " full") + " d" + std::to_string(p.depth);
    for (char& c : name)
      if (c == ' ') c = '_';
    benchmark::RegisterBenchmark((name + "/fast").c_str(), SearchBench, p, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/cells").c_str(), SearchBench, p, false)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
