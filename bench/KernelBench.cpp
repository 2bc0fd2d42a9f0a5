// Google Benchmark over the positions of `reversi-engine bench`: each
// position searched by the fast kernel and cell by cell, with the leaves
// per second as the items rate. `reversi-engine bench` prints the same
// comparison as one table; this form gives repetitions and statistics, and
// the portable build of the kernels beside the one the processor runs, and
// the full search leaf by leaf and by the shortcut on one and on every
// thread (REVERSI_THREADS sets how many).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSet.h"
#include "engine/Workers.h"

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

void FullBench(benchmark::State& state, const reversi::bench::BenchPosition& p, reversi::bench::FullWay way,
               int32_t threads) {
  int64_t leaves = 0;
  for (auto _ : state) {
    const reversi::bench::BenchAnswer a = reversi::bench::FullAnswer(p, way, threads);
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
    const reversi::KernelBuild best = reversi::BestKernelBuild();
    benchmark::RegisterBenchmark((name + "/fast").c_str(), SearchBench, p, true, best)
        ->Unit(benchmark::kMillisecond);
    // The build for every processor too, where the fast one is another.
    if (best != reversi::KernelBuild::kPortable)
      benchmark::RegisterBenchmark((name + "/fast_portable").c_str(), SearchBench, p, true,
                                   reversi::KernelBuild::kPortable)
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/cells").c_str(), SearchBench, p, false, best)
        ->Unit(benchmark::kMillisecond);
  }
  // The full search three ways: leaf by leaf, and the shortcut on one
  // thread and on every thread.
  static const std::vector<reversi::bench::BenchPosition> deep = reversi::bench::DeepFullPositions();
  for (const reversi::bench::BenchPosition& p : deep) {
    std::string name = p.name + " full d" + std::to_string(p.depth);
    for (char& c : name)
      if (c == ' ') c = '_';
    const int32_t all = reversi::DefaultThreads();
    benchmark::RegisterBenchmark((name + "/every_leaf").c_str(), FullBench, p,
                                 reversi::bench::FullWay::kEveryLeaf, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/shortcut_1").c_str(), FullBench, p,
                                 reversi::bench::FullWay::kShortcut, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/shortcut_" + std::to_string(all)).c_str(), FullBench, p,
                                 reversi::bench::FullWay::kShortcut, all)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
