// Google Benchmark over the positions of `reversi-engine bench`: each
// position searched by the fast kernel and cell by cell, with the leaves
// per second as the items rate. `reversi-engine bench` prints the same
// comparison as one table; this form gives repetitions and statistics, and
// each build of the kernels that the processor runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSet.h"

namespace {

void SearchBench(benchmark::State& state, const reversi::bench::BenchPosition& p, bool fast,
                 reversi::KernelBuild build) {
  int64_t leaves = 0;
  for (auto _ : state) {
    const reversi::bench::BenchAnswer a = reversi::bench::SearchPosition(p, fast, build);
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
    // Every build this processor runs, the one the program takes last.
    for (reversi::KernelBuild build :
         {reversi::KernelBuild::kBaseline, reversi::KernelBuild::kPopcnt, reversi::KernelBuild::kAvx2})
      if (reversi::FastKernelFor(p.n, build))
        benchmark::RegisterBenchmark((name + "/fast_" + reversi::KernelBuildName(build)).c_str(), SearchBench,
                                     p, true, build)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/cells").c_str(), SearchBench, p, false,
                                 reversi::KernelBuild::kBaseline)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
