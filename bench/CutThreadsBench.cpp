// The threaded cut search against one thread on deep searches, with where
// the threads' time went:
//
//   cut_threads_bench [THREADS [ROUNDS [NAME]]]
//   cut_threads_bench --small [THREADS [ROUNDS]]
//
// For each position: the leaf count, the quickest of ROUNDS (default 3)
// runs on one thread and on THREADS (default: REVERSI_THREADS or every
// hardware thread), their ratio, the leaves searched per leaf counted and
// the share of the wall time with fewer searches running than threads
// (both from the quickest threaded run). The rounds alternate the two, so
// that a slow spell of the machine falls on both. NAME keeps only the
// positions whose name contains it.
//
// --small times small searches instead, of the kind the tests of the
// threaded search make: positions of random games on every size, from the
// top-level bounds or from narrow ones, depth 5 and deeper while the
// search has fewer than 8,000 leaves (up to 9), none over 400,000 leaves;
// and a few larger ones, deeper while under 500,000 leaves (up to 14),
// none over 8,000,000. It prints, by size of search, how many there were,
// how many were slower on THREADS than on one thread by more than a tenth,
// and the lowest ratio, both as the program searches and with the threads
// alone (no spell of the calling thread alone first). Each search is timed
// the quickest of ROUNDS (default 5); one under a millisecond is timed
// as the mean of as many runs as take a millisecond.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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
    {"20x20 mid", 20, 120, 7}, {"8x8 end", 8, 43, 16},
};

struct Run {
  SearchAnswer answer;
  double seconds = 0;
  CutTrial trial;
};

Run Search(const Row& row, const char* board, char colour, int32_t threads) {
  Run run;
  run.trial.aloneTimed = true;  // as the program searches
  const auto start = std::chrono::steady_clock::now();
  run.answer = ThreadedCut(*FastKernelFor(row.n), TopQuestion(board, row.n, row.depth, colour), threads,
                           nullptr, nullptr, &run.trial);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// A search and its position; q.board points into board once it is set
// there (a copy must set it again).
struct Small {
  std::array<char, kBoardBytes> board{};
  SubtreeQuestion q;
};

// One position of a random game on an n x n board, with nothing on it
// beyond the n x n area; false when the game ended before it.
bool RandomPosition(int32_t n, std::mt19937& rng, Small& s) {
  SetUpBoard(s.board.data(), n);
  char side = kBlack;
  const int32_t empties = n * n - 4;
  const int32_t plies = static_cast<int32_t>(rng() % static_cast<unsigned>(empties));
  for (int32_t ply = 0; ply < plies; ++ply) {
    std::vector<std::pair<int32_t, int32_t>> moves;
    for (int32_t x = 0; x < n; ++x)
      for (int32_t y = 0; y < n; ++y)
        if (CanPlace(s.board.data(), n, side, x, y)) moves.push_back({x, y});
    if (moves.empty()) {
      side = Opponent(side);
      if (GameResult(s.board.data(), n) != kGameOn) return false;
      continue;
    }
    const auto [x, y] = moves[rng() % moves.size()];
    PlaceStone(s.board.data(), n, side, x, y);
    side = Opponent(side);
  }
  if (GameResult(s.board.data(), n) != kGameOn) return false;
  s.q = TopQuestion(s.board.data(), n, 5, rng() % 4 == 0 ? Opponent(side) : side);
  if (rng() % 2 == 0) {
    s.q.cutBound = static_cast<int32_t>(rng() % 81) - 40;
    s.q.childBound = static_cast<int32_t>(rng() % 81) - 40;
  }
  return true;
}

struct Sizes {
  int64_t fewest;  // leaves: deeper while the search has fewer
  int32_t deepest;
  int64_t most;  // leaves: none larger
};

std::vector<Small> SmallSearches(int32_t perSize, const Sizes& sizes) {
  std::mt19937 rng(0x5EA);
  std::vector<Small> out;
  for (int32_t n = kMinSize; n <= kMaxSize; ++n) {
    for (int32_t made = 0; made < perSize;) {
      Small s;
      if (!RandomPosition(n, rng, s)) continue;
      ++made;
      const SubtreeKernel& kernel = *FastKernelFor(n);
      int64_t leaves = kernel.Cut(s.q, nullptr, nullptr).leaves;
      while (s.q.depth < sizes.deepest && leaves < sizes.fewest) {
        ++s.q.depth;
        leaves = kernel.Cut(s.q, nullptr, nullptr).leaves;
      }
      if (leaves <= sizes.most) out.push_back(s);
    }
  }
  return out;
}

// The time of one search of s: with no trial, as the program searches;
// with one, the threads alone, with no spell of the calling thread alone
// first. A search shorter than a millisecond is run again and again for a
// millisecond and the time is their mean, so that the clock's own reading
// is not most of what is timed.
double Seconds(const Small& s, int32_t threads, CutTrial* trial, SearchAnswer& answer) {
  const auto start = std::chrono::steady_clock::now();
  auto end = start;
  int runs = 0;
  do {
    answer = ThreadedCut(*FastKernelFor(s.q.n), s.q, threads, nullptr, nullptr, trial);
    ++runs;
    end = std::chrono::steady_clock::now();
  } while (end - start < std::chrono::milliseconds(1));
  return std::chrono::duration<double>(end - start).count() / runs;
}

// What one way of searching on the threads did against one thread, over a
// group of searches.
struct Against {
  int slower = 0;  // by more than a tenth
  double lowest = 1e9, seconds = 0;
  void Add(double one, double all) {
    seconds += all;
    if (all > 1.1 * one) ++slower;
    lowest = std::min(lowest, one / all);
  }
};

int SmallMain(int32_t threads, int rounds) {
  struct Group {
    int64_t upTo;
    int count = 0;
    double one = 0;
    Against program, threadsOnly;
  };
  std::vector<Group> groups;
  for (int64_t upTo : {1000, 10000, 100000, 400000, 1000000, 3000000, 8000000})
    groups.push_back({upTo, 0, 0, {}, {}});
  std::vector<Small> searches = SmallSearches(12, {8000, 9, 400000});
  for (const Small& s : SmallSearches(4, {500000, 14, 8000000})) searches.push_back(s);
  for (Small& s : searches) {
    s.q.board = s.board.data();
    double one = 1e9, all = 1e9, only = 1e9;
    SearchAnswer a, b, c;
    for (int r = 0; r < rounds; ++r) {
      CutTrial threadsOnly;
      one = std::min(one, Seconds(s, 1, nullptr, a));
      all = std::min(all, Seconds(s, threads, nullptr, b));
      only = std::min(only, Seconds(s, threads, &threadsOnly, c));
    }
    if (a != b || a != c) {
      std::printf("%dx%d depth %d: the answers differ\n", s.q.n, s.q.n, s.q.depth);
      return 1;
    }
    Group& g = *std::find_if(groups.begin(), groups.end() - 1,
                             [&](const Group& each) { return a.leaves <= each.upTo; });
    ++g.count;
    g.one += one;
    g.program.Add(one, all);
    g.threadsOnly.Add(one, only);
  }
  std::printf("%-15s %5s %9s | %28s | %28s\n", "", "", "", "as the program searches", "threads only");
  std::printf("%-15s %5s %9s | %9s %8s %9s | %9s %8s %9s\n", "leaves", "count", "1 thread", "threads",
              "slower", "lowest", "threads", "slower", "lowest");
  for (const Group& g : groups) {
    if (g.count == 0) continue;
    std::printf("up to %-9lld %5d %8.4fs | %8.4fs %8d %8.2fx | %8.4fs %8d %8.2fx\n",
                static_cast<long long>(g.upTo), g.count, g.one, g.program.seconds, g.program.slower,
                g.program.lowest, g.threadsOnly.seconds, g.threadsOnly.slower, g.threadsOnly.lowest);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--small") == 0) {
    int32_t threads = DefaultThreads();
    if (argc > 2 && !ParseThreads(argv[2], threads)) {
      std::fprintf(stderr, "usage: cut_threads_bench --small [THREADS [ROUNDS]]\n");
      return 2;
    }
    return SmallMain(threads, argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
  }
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
    const double searched =
        all.trial.leavesSearched > 0
            ? static_cast<double>(all.trial.leavesSearched + all.trial.callerLeaves) / counted
            : 1.0;
    const double underfull = all.trial.seconds > 0 ? all.trial.underfullSeconds / all.trial.seconds : 0.0;
    std::printf("%-14s %5d %12lld %8.3fs %8.3fs %5.2fx %9.2f %8.0f%%\n", row.name, row.depth,
                static_cast<long long>(all.answer.leaves), one.seconds, all.seconds,
                one.seconds / all.seconds, searched, 100 * underfull);
    std::fflush(stdout);
  }
  return 0;
}
