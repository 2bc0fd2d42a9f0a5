// The threaded cut search against one thread on deep searches, with where
// the threads' time went:
//
//   cut_threads_bench [THREADS [ROUNDS [NAME]]]
//
// For each position: the leaf count, the quickest of ROUNDS (default 3)
// runs on one thread and on THREADS (default: REVERSI_THREADS or every
// hardware thread), their ratio, the leaves searched per leaf counted and
// the share of the wall time with fewer searches running than threads
// (both from the quickest threaded run). The rounds alternate the two, so
// that a slow spell of the machine falls on both. NAME keeps only the
// positions whose name contains it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/BenchSet.h"
#include "engine/kernel/KernelChoice.h"
#include "engine/threads/ParallelCut.h"
#include "engine/threads/Workers.h"

namespace {

using namespace reversi;

struct Row {
  const char* name;
  int32_t n;
  int32_t plies;  // into the bench's fixed game
  int32_t depth;
};

constexpr Row kRows[] = {
    {"8x8 start", 8, 0, 15},   {"8x8 mid", 8, 20, 11},    {"8x8 early-mid", 8, 14, 11},
    {"6x6 start", 6, 0, 15},   {"10x10 mid", 10, 30, 10}, {"14x14 mid", 14, 60, 8},
    {"20x20 mid", 20, 120, 7},
};

struct Run {
  SearchAnswer answer;
  double seconds = 0;
  CutTrial trial;
};

Run Search(const Row& row, const char* board, char colour, int32_t threads) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  run.answer = ThreadedCut(*FastKernelFor(row.n), TopQuestion(board, row.n, row.depth, colour), threads,
                           nullptr, nullptr, &run.trial);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t threads = DefaultThreads();
  if (argc > 1 && !ParseThreads(argv[1], threads)) {
    std::fprintf(stderr, "usage: cut_threads_bench [THREADS [ROUNDS [NAME]]]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const char* only = argc > 3 ? argv[3] : "";
  std::printf("%-14s %5s %12s %9s %9s %6s %9s %9s\n", "position", "depth", "leaves", "1 thread", "threads",
              "ratio", "searched", "underfull");
  for (const Row& row : kRows) {
    if (!std::strstr(row.name, only)) continue;
    char board[kBoardBytes];
    const char colour = bench::PlayFixedGame(board, row.n, row.plies);
    Run one, all;
    for (int r = 0; r < rounds; ++r) {
      const Run a = Search(row, board, colour, 1);
      const Run b = Search(row, board, colour, threads);
      if (a.answer != b.answer) {
        std::printf("%s depth %d: the answers differ\n", row.name, row.depth);
        return 1;
      }
      if (r == 0 || a.seconds < one.seconds) one = a;
      if (r == 0 || b.seconds < all.seconds) all = b;
    }
    const double counted = static_cast<double>(all.answer.leaves);
    const double searched = all.trial.leavesSearched > 0 ? all.trial.leavesSearched / counted : 1.0;
    const double underfull = all.trial.seconds > 0 ? all.trial.underfullSeconds / all.trial.seconds : 0.0;
    std::printf("%-14s %5d %12lld %8.3fs %8.3fs %5.2fx %9.2f %8.0f%%\n", row.name, row.depth,
                static_cast<long long>(all.answer.leaves), one.seconds, all.seconds,
                one.seconds / all.seconds, searched, 100 * underfull);
    std::fflush(stdout);
  }
  return 0;
}
