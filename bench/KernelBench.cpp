// Google Benchmark over the positions of `reversi-engine bench`: each
// position searched by the fast kernel and cell by cell, with the leaves
// per second as the items rate. `reversi-engine bench` prints the same
// comparison as one table; this form gives repetitions and statistics, and
// each build of the kernels that the processor runs.
//
// Beside the set, the wide boards of every other size from 9 x 9 to
// 20 x 20 ("wide_..."), a full and a cut search each, by the fast kernels
// only: mid-game positions of a seeded random game, at depths where one
// search takes some tens of milliseconds.
//
// The full search three ways too: leaf by leaf, and by the shortcut on one
// and on every thread (REVERSI_THREADS sets how many).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/BenchSet.h"
#include "engine/threads/Workers.h"
#include "rules/Rules.h"

namespace {

void SearchBench(benchmark::State& state, const reversi::bench::BenchPosition& p, bool fast,
                 reversi::KernelBuild build) {
  int64_t leaves = 0;
  for (auto _ : state) {
    const reversi::SearchAnswer a = reversi::bench::SearchPosition(p, fast, build);
    benchmark::DoNotOptimize(a.value);
    leaves += a.leaves;
  }
  state.SetItemsProcessed(leaves);
}

// A position n x n after `plies` moves of a game whose moves are drawn in
// scan order by a seeded generator, a side without a move passing.
reversi::bench::BenchPosition WidePosition(int32_t n, int32_t plies, bool cut, int32_t depth) {
  using namespace reversi;
  bench::BenchPosition p;
  p.name = "wide " + std::to_string(n) + "x" + std::to_string(n);
  p.n = n;
  p.cut = cut;
  p.depth = depth;
  char* board = p.board.data();
  std::memset(board, 0, kBoardBytes);
  SetUpBoard(board, n);
  uint64_t state = 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(n);
  char side = kBlack;
  for (int32_t ply = 0; ply < plies; ++ply) {
    std::vector<int32_t> moves;
    for (int pass = 0; pass < 2 && moves.empty(); ++pass) {
      if (pass == 1) side = Opponent(side);
      for (int32_t x = 0; x < n; ++x)
        for (int32_t y = 0; y < n; ++y)
          if (CanPlace(board, n, side, x, y)) moves.push_back(CellIndex(x, y));
    }
    if (moves.empty()) break;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int32_t cell = moves[(state >> 33) % moves.size()];
    PlaceStone(board, n, side, cell / kMaxSize, cell % kMaxSize);
    side = Opponent(side);
  }
  p.colour = side;
  return p;
}

std::vector<reversi::bench::BenchPosition> WidePositions() {
  struct Wide {
    int32_t n, plies, fullDepth, cutDepth;
  };
  const Wide sizes[] = {{9, 24, 4, 5},  {10, 30, 4, 5}, {12, 44, 3, 5},
                        {14, 60, 3, 4}, {16, 80, 3, 4}, {20, 120, 2, 4}};
  std::vector<reversi::bench::BenchPosition> set;
  for (const Wide& w : sizes) {
    set.push_back(WidePosition(w.n, w.plies, false, w.fullDepth));
    set.push_back(WidePosition(w.n, w.plies, true, w.cutDepth));
  }
  return set;
}

std::string NameOf(const reversi::bench::BenchPosition& p) {
  std::string name = p.name + (p.cut ? " cut" : " full") + " d" + std::to_string(p.depth);
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// The fast kernels in every build this processor runs.
void RegisterBuilds(const std::string& name, const reversi::bench::BenchPosition& p) {
  for (reversi::KernelBuild build :
       {reversi::KernelBuild::kBaseline, reversi::KernelBuild::kPopcnt, reversi::KernelBuild::kAvx2})
    if (reversi::FastKernelFor(p.n, build))
      benchmark::RegisterBenchmark((name + "/fast_" + reversi::KernelBuildName(build)).c_str(), SearchBench,
                                   p, true, build)
          ->Unit(benchmark::kMillisecond);
}

void FullBench(benchmark::State& state, const reversi::bench::BenchPosition& p, reversi::bench::FullWay way,
               int32_t threads) {
  int64_t leaves = 0;
  for (auto _ : state) {
    const reversi::SearchAnswer a = reversi::bench::FullAnswer(p, way, threads);
    benchmark::DoNotOptimize(a.value);
    leaves += a.leaves;
  }
  state.SetItemsProcessed(leaves);
}

const bool kRegistered = [] {
  static const std::vector<reversi::bench::BenchPosition> set = reversi::bench::BenchPositions();
  for (const reversi::bench::BenchPosition& p : set) {
    const std::string name = NameOf(p);
    RegisterBuilds(name, p);
    benchmark::RegisterBenchmark((name + "/cells").c_str(), SearchBench, p, false,
                                 reversi::KernelBuild::kBaseline)
        ->Unit(benchmark::kMillisecond);
  }
  static const std::vector<reversi::bench::BenchPosition> wide = WidePositions();
  for (const reversi::bench::BenchPosition& p : wide) RegisterBuilds(NameOf(p), p);
  // The full search three ways: leaf by leaf, and the shortcut on one
  // thread and on every thread.
  static const std::vector<reversi::bench::BenchPosition> deep = reversi::bench::DeepFullPositions();
  const int32_t all = reversi::DefaultThreads();
  for (const reversi::bench::BenchPosition& p : deep) {
    const std::string name = NameOf(p);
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
