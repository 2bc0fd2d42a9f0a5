// reversi-engine bench: the cell-by-cell searches against the fast kernels,
// on the same positions with the same settings, in one process.
//
// The set (BenchPositions): for each of the sizes 6, 8, 10, 14 and 20 a full
// and a cut search for the side to move, from the starting position or from
// a mid-game position. A mid-game position is reached from the start by a
// fixed game: `plies` moves, each chosen from the legal moves in scan order
// by a seeded linear congruential generator, a side without a move passing.
// Depths are chosen so that the cell-by-cell searches take some seconds in
// all on one core. Each line prints the leaves, the time of one search and
// the leaves per second of both, and their ratio; the two searches are
// timed in turn over several rounds (see Timed). The last line is the total
// of the leaves over the set, which changes with any change in what the
// searches do. Before it, the cut search on one thread and on every thread
// (ThreadRows).
#include "cli/Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "cli/BenchSet.h"
#include "engine/kernel/KernelChoice.h"
#include "engine/threads/ParallelCut.h"
#include "engine/threads/ParallelFull.h"
#include "engine/threads/Workers.h"

namespace reversi {
namespace bench {
namespace {

struct Entry {
  const char* name;
  int32_t n;
  int32_t plies;  // moves of the fixed game before the position
  bool cut;
  int32_t depth;
  bool cheap;
};

// Name, size, plies into the fixed game, cut search, depth, cheap. The
// second line is the program's own default: 6 x 6, cut search, depth 6.
constexpr Entry kEntries[] = {
    {"6x6 start", 6, 0, false, 7, false},   {"6x6 mid", 6, 8, true, 6, true},
    {"6x6 mid", 6, 8, true, 9, false},      {"6x6 mid", 6, 8, false, 5, true},
    {"8x8 start", 8, 0, false, 7, false},   {"8x8 start", 8, 0, true, 8, true},
    {"8x8 mid", 8, 20, true, 7, false},     {"8x8 mid", 8, 20, false, 4, false},
    {"10x10 mid", 10, 30, false, 4, false}, {"10x10 mid", 10, 30, true, 5, true},
    {"14x14 mid", 14, 60, false, 3, false}, {"14x14 mid", 14, 60, true, 4, true},
    {"20x20 mid", 20, 120, false, 2, true}, {"20x20 mid", 20, 120, true, 4, false},
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One batch: the search run at least once and until kBatch has passed;
// returns its answer and the mean time of one run in the batch.
constexpr double kBatch = 0.04;
constexpr int kRounds = 5;

SearchAnswer Batch(const BenchPosition& p, bool fast, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  SearchAnswer answer = SearchPosition(p, fast);
  int runs = 1;
  auto elapsed = std::chrono::steady_clock::now() - start;
  while (Seconds(elapsed) < kBatch) {
    SearchPosition(p, fast);
    ++runs;
    elapsed = std::chrono::steady_clock::now() - start;
  }
  seconds = Seconds(elapsed) / runs;
  return answer;
}

// Both searches of a position in kRounds rounds, a batch of each in turn, so
// that a slow spell of the machine falls on both; the time of each is that
// of its quickest batch, the one least disturbed.
void Timed(const BenchPosition& p, SearchAnswer& reference, double& slow, SearchAnswer& kernel,
           double& fast) {
  for (int round = 0; round < kRounds; ++round) {
    double s = 0, f = 0;
    reference = Batch(p, false, s);
    kernel = Batch(p, true, f);
    slow = round == 0 ? s : std::min(slow, s);
    fast = round == 0 ? f : std::min(fast, f);
  }
}

// The cut search of the kernel on one thread against ThreadedCut on every
// thread: deeper searches from the mid-game positions of the set, where
// users wait. Name, size, plies into the fixed game, depth.
struct ThreadEntry {
  const char* name;
  int32_t n;
  int32_t plies;
  int32_t depth;
};

constexpr ThreadEntry kThreadEntries[] = {
    {"8x8 mid", 8, 20, 10},
    {"8x8 mid", 8, 20, 11},
    {"10x10 mid", 10, 30, 8},
    {"10x10 mid", 10, 30, 9},
};

SearchAnswer CutOnThreads(const BenchPosition& p, int32_t threads) {
  return ThreadedCut(*FastKernelFor(p.n), TopQuestion(p.board.data(), p.n, p.depth, p.colour), threads,
                     nullptr, nullptr);
}

// The quickest of up to three runs; a run of over a second is not repeated.
double QuickestRun(const BenchPosition& p, int32_t threads, SearchAnswer& answer) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    answer = CutOnThreads(p, threads);
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    best = run == 0 ? s : std::min(best, s);
    if (best > 1.0) break;
  }
  return best;
}

// One line per entry: one thread (the kernel itself) and every thread side
// by side, with the ratio; false when the answers differ.
bool ThreadRows(std::ostream& out) {
  const int32_t threads = DefaultThreads();
  out << "cut search, 1 thread against " << threads
      << " threads (REVERSI_THREADS or every hardware thread)\n";
  char line[256];
  std::snprintf(line, sizeof line, "%-10s %5s %-6s %5s %12s %10s %12s %10s %12s %8s\n", "position", "size",
                "search", "depth", "leaves", "1 thr s", "1 thr l/s", "all s", "all l/s", "ratio");
  out << line;
  bool same = true;
  for (const ThreadEntry& e : kThreadEntries) {
    BenchPosition p;
    p.name = e.name;
    p.n = e.n;
    p.cut = true;
    p.depth = e.depth;
    p.colour = PlayFixedGame(p.board.data(), e.n, e.plies);
    SearchAnswer one, all;
    const double oneSeconds = QuickestRun(p, 1, one);
    const double allSeconds = QuickestRun(p, threads, all);
    const double leaves = static_cast<double>(one.leaves);
    std::snprintf(line, sizeof line, "%-10s %2dx%-2d %-6s %5d %12lld %10.4f %12.0f %10.4f %12.0f %7.1fx\n",
                  p.name.c_str(), p.n, p.n, "cut", p.depth, static_cast<long long>(one.leaves), oneSeconds,
                  leaves / oneSeconds, allSeconds, leaves / allSeconds, oneSeconds / allSeconds);
    out << line;
    if (!(one == all)) {
      same = false;
      out << "  differs: 1 thread (" << one.x << ", " << one.y << ") value " << one.value << " leaves "
          << one.leaves << ", " << threads << " threads (" << all.x << ", " << all.y << ") value "
          << all.value << " leaves " << all.leaves << "\n";
    }
  }
  return same;
}

// The deeper full searches of the shortcut's table: the starts, and 8 x 8
// positions later in the fixed game (the 20-ply one has some 17 billion
// leaves at depth 8).
constexpr Entry kDeepEntries[] = {
    {"6x6 start", 6, 0, false, 10, false}, {"6x6 mid", 6, 8, false, 10, false},
    {"8x8 start", 8, 0, false, 9, false},  {"8x8 start", 8, 0, false, 10, false},
    {"8x8 mid40", 8, 40, false, 9, false}, {"8x8 mid44", 8, 44, false, 10, false},
};

// The quickest of up to kRounds runs, stopping once kBudget has been spent.
constexpr double kBudget = 3.0;

template <class Search>
SearchAnswer Quickest(Search&& search, double& seconds) {
  SearchAnswer answer;
  double spent = 0;
  for (int round = 0; round < kRounds && (round == 0 || spent < kBudget); ++round) {
    const auto start = std::chrono::steady_clock::now();
    answer = search();
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    seconds = round == 0 ? s : std::min(seconds, s);
    spent += s;
  }
  return answer;
}

std::vector<BenchPosition> PositionsOf(const Entry* entries, size_t count) {
  std::vector<BenchPosition> set;
  for (size_t i = 0; i < count; ++i) {
    const Entry& s = entries[i];
    BenchPosition p;
    p.name = s.name;
    p.n = s.n;
    p.cut = s.cut;
    p.depth = s.depth;
    p.cheap = s.cheap;
    p.colour = PlayFixedGame(p.board.data(), s.n, s.plies);
    set.push_back(p);
  }
  return set;
}

}  // namespace

char PlayFixedGame(char* board, int32_t n, int32_t plies) {
  std::memset(board, 0, kBoardBytes);
  SetUpBoard(board, n);
  uint64_t state = 0x2545F4914F6CDD1DULL + static_cast<uint64_t>(n);
  char side = kBlack;
  for (int32_t ply = 0; ply < plies; ++ply) {
    int32_t moves[kBoardBytes];
    int32_t count = 0;
    for (int pass = 0; pass < 2 && count == 0; ++pass) {
      if (pass == 1) side = Opponent(side);
      for (int32_t x = 0; x < n; ++x)
        for (int32_t y = 0; y < n; ++y)
          if (CanPlace(board, n, side, x, y)) moves[count++] = CellIndex(x, y);
    }
    if (count == 0) break;  // neither side can move
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int32_t cell = moves[(state >> 33) % static_cast<uint64_t>(count)];
    PlaceStone(board, n, side, cell / kMaxSize, cell % kMaxSize);
    side = Opponent(side);
  }
  return side;
}

std::vector<BenchPosition> DeepFullPositions() {
  return PositionsOf(kDeepEntries, sizeof kDeepEntries / sizeof kDeepEntries[0]);
}

SearchAnswer FullAnswer(const BenchPosition& p, FullWay way, int32_t threads, KernelBuild build) {
  const SubtreeKernel* kernel = FastKernelFor(p.n, build);
  const SubtreeQuestion q = TopQuestion(p.board.data(), p.n, p.depth, p.colour);
  return way == FullWay::kEveryLeaf ? kernel->FullEveryLeaf(q, nullptr, nullptr)
                                    : ThreadedFull(*kernel, q, threads, nullptr, nullptr);
}

std::vector<BenchPosition> BenchPositions() {
  return PositionsOf(kEntries, sizeof kEntries / sizeof kEntries[0]);
}

SearchAnswer SearchPosition(const BenchPosition& p, bool fast, KernelBuild build) {
  const SubtreeQuestion q = TopQuestion(p.board.data(), p.n, p.depth, p.colour);
  if (fast) {
    const SubtreeKernel* kernel = FastKernelFor(p.n, build);
    return p.cut ? kernel->Cut(q, nullptr, nullptr) : kernel->Full(q, nullptr, nullptr);
  }
  SearchAnswer a;
  std::array<char, kBoardBytes> board = p.board;
  int32_t cellScore[kBoardBytes];
  SearchSettings settings;
  settings.progressDepth = p.depth;
  SearchContext ctx(board.data(), p.n, p.n * p.n, cellScore, &a.leaves, &settings);
  a.value = p.cut ? CutSearch(ctx, p.depth, p.colour, a.x, a.y, q.cutBound, q.childBound)
                  : FullSearch(ctx, p.depth, p.colour, a.x, a.y);
  return a;
}

int64_t TotalLeaves(bool fast, bool cheapOnly, KernelBuild build) {
  int64_t total = 0;
  for (const BenchPosition& p : BenchPositions())
    if (p.cheap || !cheapOnly) total += SearchPosition(p, fast, build).leaves;
  return total;
}

}  // namespace bench

int RunBench(std::ostream& out) {
  out << "cells: the cell-by-cell search; fast: the fast kernel (" << KernelBuildName(ActiveKernelBuild())
      << " build); seconds are per search" << std::endl;
  char line[256];
  std::snprintf(line, sizeof line, "%-10s %5s %-6s %5s %12s %10s %12s %10s %12s %8s\n", "position", "size",
                "search", "depth", "leaves", "cells s", "cells l/s", "fast s", "fast l/s", "ratio");
  out << line;
  int64_t total = 0;
  bool same = true;
  for (const bench::BenchPosition& p : bench::BenchPositions()) {
    double slow = 0, fast = 0;
    SearchAnswer reference, kernel;
    bench::Timed(p, reference, slow, kernel, fast);
    const double leaves = static_cast<double>(kernel.leaves);
    std::snprintf(line, sizeof line, "%-10s %2dx%-2d %-6s %5d %12lld %10.4f %12.0f %10.4f %12.0f %7.1fx\n",
                  p.name.c_str(), p.n, p.n, p.cut ? "cut" : "full", p.depth,
                  static_cast<long long>(kernel.leaves), slow, leaves / slow, fast, leaves / fast,
                  slow / fast);
    out << line;
    if (!(reference == kernel)) {
      same = false;
      out << "  differs: cell by cell (" << reference.x << ", " << reference.y << ") value "
          << reference.value << " leaves " << reference.leaves << ", fast (" << kernel.x << ", " << kernel.y
          << ") value " << kernel.value << " leaves " << kernel.leaves << "\n";
    }
    total += kernel.leaves;
  }
  if (!bench::ThreadRows(out)) same = false;

  // The full search three ways: the kernel that evaluates every leaf, the
  // shortcut on one thread and on every thread.
  const int32_t threads = DefaultThreads();
  out << "\nfull search: leaf: the kernel evaluating every leaf; short 1: the shortcut on 1 thread; short "
      << threads << ": on " << threads << " threads\n";
  std::snprintf(line, sizeof line, "%-10s %5s %5s %12s %10s %10s %8s %10s %8s %8s\n", "position", "size",
                "depth", "leaves", "leaf s", "short 1 s", "ratio", "short T s", "ratio", "T / 1");
  out << line;
  std::vector<bench::BenchPosition> fullSet;
  for (const bench::BenchPosition& p : bench::BenchPositions())
    if (!p.cut) fullSet.push_back(p);
  for (const bench::BenchPosition& p : bench::DeepFullPositions()) fullSet.push_back(p);
  for (const bench::BenchPosition& p : fullSet) {
    double leaf = 0, one = 0, all = 0;
    const SearchAnswer a =
        bench::Quickest([&] { return bench::FullAnswer(p, bench::FullWay::kEveryLeaf, 1); }, leaf);
    const SearchAnswer b =
        bench::Quickest([&] { return bench::FullAnswer(p, bench::FullWay::kShortcut, 1); }, one);
    const SearchAnswer c =
        bench::Quickest([&] { return bench::FullAnswer(p, bench::FullWay::kShortcut, threads); }, all);
    std::snprintf(line, sizeof line, "%-10s %2dx%-2d %5d %12lld %10.4f %10.4f %7.1fx %10.4f %7.1fx %7.1fx\n",
                  p.name.c_str(), p.n, p.n, p.depth, static_cast<long long>(a.leaves), leaf, one, leaf / one,
                  all, leaf / all, one / all);
    out << line;
    if (!(a == b) || !(a == c)) {
      same = false;
      out << "  differs: every leaf (" << a.x << ", " << a.y << ") value " << a.value << " leaves "
          << a.leaves << ", shortcut 1 (" << b.x << ", " << b.y << ") value " << b.value << " leaves "
          << b.leaves << ", shortcut " << threads << " (" << c.x << ", " << c.y << ") value " << c.value
          << " leaves " << c.leaves << "\n";
    }
  }
  // Last, the signature of the set: any change in what the searches do
  // changes it.
  out << "total leaves " << total << "\n";
  out.flush();
  return same ? 0 : 1;
}

}  // namespace reversi
