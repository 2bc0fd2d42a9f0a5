// The cut search on several threads against the one-thread kernel and the
// cell-by-cell search: the same value, move and leaf count on positions of
// every size, both colours, top-level and narrow bounds, with 1, 2 and 8
// threads; answers searched ahead both taken and searched again; the range
// of bounds a reply's answer holds for, against the kernel run at every
// bound; the answers of a search ahead taken move by move; the engine
// command on any thread count; and the threads' stop and the pacer's
// pumping.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CountedAllocations.h"
#include "TestAnswers.h"
#include "TestBoards.h"
#include "TestHosts.h"
#include "cli/SearchCommand.h"
#include "engine/Engine.h"
#include "engine/kernel/KernelChoice.h"
#include "engine/threads/ParallelCut.h"
#include "engine/threads/Workers.h"

namespace reversi {
namespace {

using test::Empties;
using test::LegalMoves;
using test::RandomPly;
using test::StartBoard;
using test::TestBoard;
using test::ToRows;

struct Case {
  TestBoard board;
  char colour;
  int32_t depth;
  int32_t cutBound;
  int32_t childBound;
};

std::string Describe(const Case& c) {
  std::ostringstream text;
  text << c.board.n << "x" << c.board.n << " colour " << c.colour << " depth " << c.depth << " bounds "
       << c.cutBound << "/" << c.childBound << "\n";
  for (const std::string& row : ToRows(c.board)) text << "  " << row << "\n";
  return text.str();
}

// Positions of random games on an n x n board: `count` of them, taken at
// random plies (late ones more often), with the side to move.
std::vector<std::pair<TestBoard, char>> Positions(int n, int count, std::mt19937& rng) {
  std::vector<std::pair<TestBoard, char>> out;
  while (static_cast<int>(out.size()) < count) {
    TestBoard b = StartBoard(n);
    char side = kBlack;
    const int keepBelow = 4 + static_cast<int>(rng() % static_cast<unsigned>(n * n - 4));
    for (;;) {
      if (Empties(b) <= keepBelow && rng() % 3 == 0) {
        out.push_back({b, side});
        break;
      }
      if (!RandomPly(b, side, rng)) break;
    }
  }
  return out;
}

SubtreeQuestion Question(const Case& c) {
  return {c.board.data(), c.board.n, c.board.n * c.board.n, c.depth, c.colour, c.cutBound, c.childBound};
}

SearchAnswer KernelCut(const Case& c, int32_t depth, int32_t childBound) {
  SubtreeQuestion q = Question(c);
  q.depth = depth;
  q.childBound = childBound;
  return FastKernelFor(c.board.n)->Cut(q, nullptr, nullptr);
}

// The threaded search itself: with no trial given, one that leaves out the
// program's first milliseconds alone on the calling thread, in which most
// of these searches would end.
SearchAnswer Threaded(const Case& c, int32_t threads, Pacer* pacer = nullptr, CutTrial* trial = nullptr) {
  const SubtreeKernel* kernel = FastKernelFor(c.board.n);
  const int64_t before = 1000;  // added to, not overwritten
  int64_t shown = before;
  CutTrial threadsOnly;
  if (!trial) trial = &threadsOnly;
  const SearchAnswer a = ThreadedCut(*kernel, Question(c), threads, pacer, &shown, trial);
  EXPECT_EQ(shown, before + a.leaves) << "the count shown is raised by the answer's leaves";
  return a;
}

SearchAnswer CellByCell(const Case& c) {
  TestBoard b = c.board;
  int32_t cellScore[kBoardBytes];
  SearchSettings settings;
  settings.progressDepth = -1;
  SearchAnswer a{0, 7, 7, 0};
  SearchContext ctx(b.data(), b.n, b.n * b.n, cellScore, &a.leaves, &settings);
  a.value = CutSearch(ctx, c.depth, c.colour, a.x, a.y, c.cutBound, c.childBound);
  return a;
}

// Cases for the threaded search: on every size, depths from 5 (the least
// that is split) up to what a leaf budget allows, half of them from the
// top-level bounds and the others from narrow bounds that stop the first
// invocations too.
const std::vector<Case>& ThreadedCases() {
  static const std::vector<Case> cases = [] {
    std::mt19937 rng(0xC07);
    std::vector<Case> out;
    for (int n = kMinSize; n <= kMaxSize; ++n) {
      for (auto& [board, side] : Positions(n, n <= 10 ? 10 : 5, rng)) {
        Case c{board, rng() % 4 == 0 ? Opponent(side) : side, 5, 0, 0};
        if (rng() % 2 == 0) {
          c.cutBound = TopCutBound(c.colour);
          c.childBound = -c.cutBound;
        } else {
          c.cutBound = static_cast<int32_t>(rng() % 81) - 40;
          c.childBound = static_cast<int32_t>(rng() % 81) - 40;
        }
        // As deep as 9 while the search stays small.
        int64_t leaves = KernelCut(c, c.depth, c.childBound).leaves;
        while (c.depth < 9 && leaves < 8000) leaves = KernelCut(c, ++c.depth, c.childBound).leaves;
        if (leaves > 400000) continue;
        out.push_back(c);
      }
    }
    return out;
  }();
  return cases;
}

TEST(ThreadedCut, SameAnswersAsTheKernelAndCellByCell) {
  const std::vector<Case>& cases = ThreadedCases();
  ASSERT_GE(cases.size(), 100u);
  int failures = 0, againstCells = 0, deep = 0;
  for (const Case& c : cases) {
    const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
    if (c.depth >= 7) ++deep;
    if (kernel.leaves < 20000) {
      ++againstCells;
      const SearchAnswer cells = CellByCell(c);
      if (!(cells == kernel)) {
        ADD_FAILURE() << Describe(c) << "cell by cell " << cells << ", kernel " << kernel;
        ++failures;
      }
    }
    for (int32_t threads : {1, 2, 8}) {
      const SearchAnswer threaded = Threaded(c, threads);
      if (!(threaded == kernel)) {
        ADD_FAILURE() << Describe(c) << threads << " threads " << threaded << ", kernel " << kernel;
        ++failures;
      }
    }
    // The calling thread alone first, then beside the workers, leaving its
    // search after a few of the pacer's reads: the hand-over falls at
    // every point of the searches.
    for (const auto& [alone, beside] : {std::pair<uint32_t, uint32_t>{1, 1}, {2, 5}}) {
      CutTrial trial;
      trial.aloneClockReads = alone;
      trial.besideClockReads = beside;
      const SearchAnswer threaded = Threaded(c, 4, nullptr, &trial);
      if (!(threaded == kernel)) {
        ADD_FAILURE() << Describe(c) << "alone " << alone << ", beside " << beside << ": " << threaded
                      << ", kernel " << kernel;
        ++failures;
      }
    }
    ASSERT_LT(failures, 10) << "stopping after ten differences";
  }
  EXPECT_GE(againstCells, 50);
  EXPECT_GE(deep, 30) << "searches of depth 7 or more";
}

// Answers searched ahead with a bound a little off are taken where their
// range holds the real best; with bounds far off they never hold and the
// moves are searched again. Either way the answer is exact.
TEST(ThreadedCut, AnswersSearchedAheadTakenOrSearchedAgain) {
  const std::vector<Case>& cases = ThreadedCases();
  struct Row {
    int32_t skew;
    bool expectTaken;
    bool expectAgain;
  };
  const Row rows[] = {{2, true, false}, {-3, true, false}, {5000, false, true}, {-5000, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE("skew " + std::to_string(row.skew));
    CutTrial total;
    for (size_t i = 0; i < cases.size(); i += 2) {
      const Case& c = cases[i];
      CutTrial trial;
      trial.skew = row.skew;
      trial.awaitAhead = true;
      const SearchAnswer threaded = Threaded(c, 4, nullptr, &trial);
      ASSERT_EQ(threaded, KernelCut(c, c.depth, c.childBound)) << Describe(c);
      total.takenAhead += trial.takenAhead;
      total.searchedAgain += trial.searchedAgain;
    }
    if (row.expectTaken) {
      EXPECT_GT(total.takenAhead, 0);
    }
    if (row.expectAgain) {
      EXPECT_GT(total.searchedAgain, 0);
    }
  }
}

// A trial of the branches: every reply of branchDepth or more searched as a
// branch, of nestingDepth more as a branch of a branch, with one worker too
// (in a fixed order), the guesses ahead off by skew, and a search split once
// it has asked for its stop splitAfterReads times (when not 0).
CutTrial BranchTrial(int32_t branchDepth, int32_t nestingDepth, int32_t skew, uint32_t splitAfterReads) {
  CutTrial trial;
  trial.branchDepth = branchDepth;
  trial.nestingDepth = nestingDepth;
  trial.splitOnOneThread = true;
  trial.skew = skew;
  trial.splitAfterReads = splitAfterReads;
  return trial;
}

// Later moves searched as branches, their first two levels aimed anew as
// the guess moves and their moves' answers kept across guesses where both
// of their bounds' ranges hold: exactly the kernel's answer on one worker
// (where the order of the searches is fixed), on 2 and on 8, with guesses
// right, a little off and far off. Replies of depth 4 and more are
// branches here, and of depth 5 and more in branches branches again, so
// that every case has them. In the rows that split, a search is split into
// a branch while it runs (as an idle thread does near the end of a search)
// as soon as it is handed out, or once it has asked for its stop a few
// times (the branch then takes the moves it had finished), so that the
// split does not wait for a thread to be idle; those branches go one
// nesting past the most that planning makes. Branches after the move where
// their level is expected to stop are stopped, and aimed again when that
// expectation moves past them (the rows on one worker alone hold some
// hundreds).
TEST(ThreadedCut, BranchesGiveTheKernelsAnswerWithGuessesNearAndFar) {
  const std::vector<Case>& cases = ThreadedCases();
  struct Row {
    int32_t threads;
    int32_t skew;
    bool awaitAhead;
    bool split;                // each search split as it is handed out
    uint32_t splitAfterReads;  // or once it has got that far
  };
  const Row rows[] = {{1, 0, true, false, 0},     {1, 3, true, false, 0},     {1, -5000, true, false, 0},
                      {2, 0, false, false, 0},    {2, -2, true, false, 0},    {2, 5000, false, false, 0},
                      {8, 0, false, false, 0},    {8, 7, true, false, 0},     {8, -5000, false, false, 0},
                      {1, 0, false, true, 0},     {2, 0, false, true, 0},     {8, 2, false, true, 0},
                      {8, -5000, false, true, 0}, {1, 0, false, false, 1},    {1, -4, true, false, 3},
                      {2, 0, false, false, 2},    {8, 5000, false, false, 1}, {8, 0, true, false, 4}};
  CutTrial total;
  int failures = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE("threads " + std::to_string(row.threads) + " skew " + std::to_string(row.skew) +
                 (row.split ? " split" : "") + " split after " + std::to_string(row.splitAfterReads));
    for (size_t i = 0; i < cases.size(); i += 2) {
      const Case& c = cases[i];
      CutTrial trial = BranchTrial(4, 1, row.skew, row.splitAfterReads);
      trial.awaitAhead = row.awaitAhead;
      trial.splitHandedOut = row.split;
      const SearchAnswer threaded = Threaded(c, row.threads, nullptr, &trial);
      const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
      if (!(threaded == kernel)) {
        ADD_FAILURE() << Describe(c) << "threaded " << threaded << ", kernel " << kernel;
        ++failures;
      }
      ASSERT_LT(failures, 10) << "stopping after ten differences";
      total.branches += trial.branches;
      total.nestedBranches += trial.nestedBranches;
      total.aimedAgain += trial.aimedAgain;
      total.takenAhead += trial.takenAhead;
      total.splitRunning += trial.splitRunning;
      total.branchesHeld += trial.branchesHeld;
      total.takenFromSplit += trial.takenFromSplit;
    }
  }
  EXPECT_GT(total.branches, 100);
  EXPECT_GT(total.splitRunning, 100) << "searches split while running";
  // (The rows on one worker alone take some tens.)
  EXPECT_GT(total.takenFromSplit, 20) << "moves a branch took from the search it was split from";
  EXPECT_GT(total.nestedBranches, 50);
  EXPECT_GT(total.aimedAgain, 20) << "branches aimed at a second guess";
  EXPECT_GT(total.branchesHeld, 100) << "branches stopped after their level's expected stop";
  EXPECT_GT(total.takenAhead, 20) << "answers taken with a bound other than the real best";
}

// Near the end of the game the searches handed out stay big enough to be
// worth it: with 12 empty cells and depth 11, the line of first moves
// stops where 8 are left, so no search of fewer than 7 empty cells goes to
// a worker (split down to depth 5, it would hand out searches of 5).
TEST(ThreadedCut, EndgameHandsOutNoSearchTooSmallToSplit) {
  const Case c{test::FromRows({".WWB..W.", "WWW.BWW.", "BBBBBBBB", "BWWWB.BB", "BWBBWB.B", "BBWBWWBB",
                               "BB.WWWB.", "B.WWWBB."}),
               kBlack, 11, -kTopBound, kTopBound};
  const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
  for (int32_t threads : {2, 8}) {
    CutTrial trial;
    EXPECT_EQ(Threaded(c, threads, nullptr, &trial), kernel) << threads << " threads";
    EXPECT_GT(trial.handedOut, 0) << threads << " threads";
    EXPECT_GE(trial.fewestEmpties, 7) << threads << " threads";
  }
}

// A position with fewer than 8 empty cells has nothing to split, and goes
// straight to the kernel on the calling thread; with 8 it goes to the
// threads. The empty cells fall anywhere on every size (at the ends of the
// columns too, which are read eight cells at a time), and the cells past
// the board's edge are empty marks, which must not count.
TEST(ThreadedCut, FewEmptyCellsGoStraightToOneThread) {
  std::mt19937 rng(0xE7);
  for (int n = kMinSize; n <= kMaxSize; ++n) {
    for (int round = 0; round < 12; ++round) {
      for (int empties : {7, 8}) {
        TestBoard b;
        b.n = n;
        b.cells.fill(kEmpty);
        std::vector<int> cells;
        for (int x = 0; x < n; ++x)
          for (int y = 0; y < n; ++y) {
            b.cells[CellIndex(x, y)] = rng() % 2 ? kBlack : kWhite;
            cells.push_back(CellIndex(x, y));
          }
        std::shuffle(cells.begin(), cells.end(), rng);
        // Every other round, the last cells of the last columns first.
        if (round % 2 == 1) {
          cells[0] = CellIndex(n - 1, n - 1);
          cells[1] = CellIndex(n - 2, n - 1);
        }
        for (int i = 0, placed = 0; placed < empties; ++i) {
          if (b.cells[cells[i]] == kEmpty) continue;
          b.cells[cells[i]] = kEmpty;
          ++placed;
        }
        const Case c{b, kBlack, 5, -kTopBound, kTopBound};
        CutTrial trial;
        EXPECT_EQ(Threaded(c, 2, nullptr, &trial), KernelCut(c, c.depth, c.childBound)) << Describe(c);
        EXPECT_EQ(trial.searchedAlone, empties < 8) << empties << " empty cells\n" << Describe(c);
      }
    }
  }
}

// Small searches for the tests of CutBoth: positions of random games on
// every size, at depths from minDepth to 4, with both bounds from -30 to
// 30, of at most 20,000 leaves.
std::vector<Case> SmallBoundedCases(std::mt19937& rng, int32_t minDepth) {
  std::vector<Case> cases;
  for (int n = kMinSize; n <= kMaxSize; n += (n < 10 ? 1 : 4)) {
    for (auto& [board, side] : Positions(n, 10, rng)) {
      for (int32_t depth = minDepth; depth <= 4; ++depth) {
        Case c{board, side, depth, static_cast<int32_t>(rng() % 61) - 30,
               static_cast<int32_t>(rng() % 61) - 30};
        if (KernelCut(c, depth, c.childBound).leaves <= 20000) cases.push_back(c);
      }
    }
  }
  return cases;
}

// CutBoth's ranges: the answer holds for every pair of bounds in them (the
// kernel run at pairs across both), and each holds the bound searched with.
TEST(CutBoth, HoldsOverBothRanges) {
  std::mt19937 rng(0xB07);
  int checked = 0, cutBounded = 0;
  for (const Case& c : SmallBoundedCases(rng, 1)) {
    const int32_t depth = c.depth;
    const SearchAnswer a = FastKernelFor(c.board.n)->CutBoth(Question(c), nullptr, nullptr, nullptr, false);
    ASSERT_EQ(a, KernelCut(c, depth, c.childBound)) << Describe(c);
    ASSERT_TRUE(a.lo <= c.childBound && c.childBound <= a.hi) << Describe(c);
    ASSERT_TRUE(a.cutLo <= c.cutBound && c.cutBound <= a.cutHi) << Describe(c);
    if (a.cutLo != INT32_MIN || a.cutHi != INT32_MAX) ++cutBounded;
    for (int k = 0; k < 12; ++k) {
      Case moved = c;
      moved.cutBound = std::clamp(c.cutBound + static_cast<int32_t>(rng() % 41) - 20, a.cutLo, a.cutHi);
      const int32_t b = std::clamp(c.childBound + static_cast<int32_t>(rng() % 41) - 20, a.lo, a.hi);
      ASSERT_EQ(KernelCut(moved, depth, b), a)
          << Describe(c) << "bounds " << moved.cutBound << "/" << b << " in " << a.cutLo << ".." << a.cutHi
          << " and " << a.lo << ".." << a.hi;
    }
    ++checked;
  }
  EXPECT_GE(checked, 200);
  EXPECT_GE(cutBounded, 100);
}

// CutBoth with steps: the answer at the question's bounds is the plain
// kernel's, over the same range of childBound, and its range of cutBound
// holds the plain CutBoth's. At every cutBound in it the steps give exactly
// the kernel's answer there (childBound anywhere in its range), and the
// same answer over the range that AnswerAtCut narrows to.
TEST(CutBoth, StepsGiveTheAnswerAtEveryCutBoundInTheirRange) {
  std::mt19937 rng(0x57E9);
  int checked = 0, wider = 0, stepped = 0;
  for (const Case& c : SmallBoundedCases(rng, 1)) {
    const int32_t depth = c.depth;
    const SubtreeKernel* kernel = FastKernelFor(c.board.n);
    std::vector<CutStep> steps;
    const SearchAnswer a = kernel->CutBoth(Question(c), nullptr, nullptr, &steps, false);
    const SearchAnswer plain = kernel->CutBoth(Question(c), nullptr, nullptr, nullptr, false);
    ASSERT_EQ(a, KernelCut(c, depth, c.childBound)) << Describe(c);
    ASSERT_FALSE(steps.empty()) << Describe(c);
    ASSERT_EQ(steps.back().answer, a) << Describe(c);
    ASSERT_TRUE(a.lo == plain.lo && a.hi == plain.hi) << Describe(c);
    ASSERT_TRUE(a.cutLo <= plain.cutLo && plain.cutHi <= a.cutHi) << Describe(c);
    wider += a.cutLo < plain.cutLo || plain.cutHi < a.cutHi;
    stepped += steps.size() > 1;
    // Each step's value and its neighbours, where the answer changes,
    // and a few others.
    std::vector<int32_t> cuts;
    for (const CutStep& s : steps)
      for (int32_t d : {-1, 0, 1}) cuts.push_back(s.value + d);
    for (int k = 0; k < 4; ++k) cuts.push_back(c.cutBound + static_cast<int32_t>(rng() % 81) - 40);
    for (int32_t cut : cuts) {
      if (cut < a.cutLo || cut > a.cutHi) continue;
      int32_t lo = a.cutLo, hi = a.cutHi;
      const SearchAnswer at = AnswerAtCut(steps, c.colour, cut, lo, hi);
      ASSERT_TRUE(lo <= cut && cut <= hi) << Describe(c) << "cutBound " << cut;
      Case moved = c;
      moved.cutBound = cut;
      const int32_t child = std::clamp(c.childBound + static_cast<int32_t>(rng() % 41) - 20, a.lo, a.hi);
      ASSERT_EQ(at, KernelCut(moved, depth, child)) << Describe(c) << "bounds " << cut << "/" << child;
      for (int32_t end : {lo, hi}) {
        if (end == INT32_MIN || end == INT32_MAX) continue;
        moved.cutBound = end;
        ASSERT_EQ(KernelCut(moved, depth, c.childBound), at)
            << Describe(c) << "cutBound " << end << " in " << lo << ".." << hi << " from " << cut;
      }
    }
    ++checked;
  }
  EXPECT_GE(checked, 200);
  EXPECT_GE(wider, 50);
  EXPECT_GE(stepped, 100);
}

// A cut search made to unwind after a few of its pacer's reads says how far
// it had got on its line of first moves: every level above the last one
// under way was at its first move, and the moves finished at the last one
// made the answer that a search of that level's invocation had after them
// (its steps, CutBoth). A search that ends records no level and is the
// plain kernel's.
TEST(CutReaching, RecordsTheMovesFinishedOnItsLineOfFirstMoves) {
  int unwound = 0, belowTop = 0, ended = 0;
  for (const Case& c : ThreadedCases()) {
    const SubtreeKernel* kernel = FastKernelFor(c.board.n);
    for (uint32_t reads : {1u, 4u, 16u}) {
      test::FlagHost host;
      Pacer pacer = Pacer::AskingEveryRead(&host);
      pacer.Limit(reads);
      LineReached reached;
      reached.levels = 99;  // overwritten
      const SearchAnswer a = kernel->CutReaching(Question(c), &pacer, nullptr, &reached);
      if (!pacer.overBudget()) {
        ASSERT_EQ(a, KernelCut(c, c.depth, c.childBound)) << Describe(c);
        ASSERT_EQ(reached.levels, 0) << Describe(c);
        ++ended;
        continue;
      }
      ASSERT_GT(reached.levels, 0) << Describe(c) << reads << " reads";
      // What it showed as it went, when it was made to unwind: moves worth
      // taking exactly where it then recorded them, and none otherwise.
      if (reached.deepestFinished > 0) {
        EXPECT_EQ(reached.deepest, reached.levels - 1) << Describe(c) << reads << " reads";
        EXPECT_EQ(reached.deepestFinished, reached.level[reached.levels - 1].finished) << Describe(c);
      } else {
        EXPECT_EQ(reached.level[reached.levels - 1].finished, 0) << Describe(c) << reads << " reads";
      }
      // Down the line of first moves to the last level under way: every
      // one above it still at its first move.
      TestBoard board = c.board;
      SubtreeQuestion q = Question(c);
      const int32_t level = reached.levels - 1;
      for (int32_t above = 0; above < level; ++above) {
        ASSERT_EQ(reached.level[above].finished, 0) << Describe(c) << "level " << above;
        const auto moves = LegalMoves(board, q.colour);
        ASSERT_FALSE(moves.empty()) << Describe(c);
        PlaceStone(board.data(), board.n, q.colour, moves[0].first, moves[0].second);
        q = q.Reply(board.data(), StartBest(q.colour));
      }
      const LineReached::Level& at = reached.level[level];
      if (at.finished == 0) continue;  // unwound before a first move of the line ended
      std::vector<CutStep> steps;
      kernel->CutBoth(q, nullptr, nullptr, &steps, false);
      ASSERT_LT(at.finished, static_cast<int32_t>(LegalMoves(board, q.colour).size())) << Describe(c);
      ASSERT_LE(at.finished, static_cast<int32_t>(steps.size())) << Describe(c);
      const SearchAnswer recorded{at.value, at.x, at.y, at.leaves};
      EXPECT_EQ(recorded, steps[at.finished - 1].answer)
          << Describe(c) << reads << " reads, level " << level << ", " << at.finished << " finished";
      ++unwound;
      belowTop += level > 0;
    }
  }
  EXPECT_GE(unwound, 50);
  EXPECT_GE(belowTop, 20) << "unwound below the first level";
  EXPECT_GE(ended, 20);
}

// CutBoth taking up a scan with steps: from the steps of a search at one
// cutBound, a search at a cutBound that stops the scan later (beyond the
// steps' range) gives exactly what a new search there gives, steps and all,
// and the leaves of the whole scan, for less work than the new search.
TEST(CutBoth, TakesUpAScanWhereItStopped) {
  std::mt19937 rng(0x7A4E);
  int takenUp = 0;
  test::FlagHost freshWork, takenWork;  // counts the work as it asks
  for (const Case& c : SmallBoundedCases(rng, 2)) {
    const int32_t depth = c.depth;
    const char side = c.colour;
    const SubtreeKernel* kernel = FastKernelFor(c.board.n);
    std::vector<CutStep> steps;
    const SearchAnswer first = kernel->CutBoth(Question(c), nullptr, nullptr, &steps, false);
    // A cutBound just beyond the range, on the side that stops later.
    const bool black = side == kBlack;
    const int32_t end = black ? first.cutLo : first.cutHi;
    if (end == INT32_MIN || end == INT32_MAX) continue;
    Case later = c;
    later.cutBound =
        black ? end - 1 - static_cast<int32_t>(rng() % 3) : end + 1 + static_cast<int32_t>(rng() % 3);
    std::vector<CutStep> fresh;
    Pacer freshPacer = Pacer::AskingEveryRead(&freshWork);
    const SearchAnswer whole = kernel->CutBoth(Question(later), &freshPacer, nullptr, &fresh, false);
    Pacer takenPacer = Pacer::AskingEveryRead(&takenWork);
    const SearchAnswer taken = kernel->CutBoth(Question(later), &takenPacer, nullptr, &steps, true);
    ASSERT_EQ(taken, whole) << Describe(later);
    ASSERT_EQ(taken, KernelCut(later, depth, c.childBound)) << Describe(later);
    ASSERT_EQ(taken.cutLo, whole.cutLo) << Describe(later);
    ASSERT_EQ(taken.cutHi, whole.cutHi) << Describe(later);
    ASSERT_EQ(steps.size(), fresh.size()) << Describe(later);
    for (size_t i = 0; i < steps.size(); ++i) {
      ASSERT_EQ(steps[i].value, fresh[i].value) << Describe(later) << "step " << i;
      ASSERT_EQ(steps[i].answer, fresh[i].answer) << Describe(later) << "step " << i;
    }
    // The part searched now holds over its own range of childBound.
    ASSERT_TRUE(taken.lo <= c.childBound && c.childBound <= taken.hi) << Describe(later);
    ++takenUp;
  }
  EXPECT_GE(takenUp, 100);
  EXPECT_LT(takenWork.asked * 2, freshWork.asked) << "the scans were searched again from their start";
}

// The range that CutInterval reports for a reply's childBound B: it holds
// B, the plain kernel gives the same answer at every bound inside it, and
// at a finite end the answer just outside almost always differs (the range
// is not needlessly narrow). Depths 1 and 2 put the measured stop tests in
// leaf invocations and their parents, positions with one or two empty cells
// into the full-board leaves.
TEST(CutInterval, HoldsOverItsRangeAgainstEveryBound) {
  std::mt19937 rng(0x1A7);
  int checked = 0, ends = 0, endsDiffer = 0, bounded = 0;
  for (int n = kMinSize; n <= kMaxSize; n += (n < 10 ? 1 : 3)) {
    for (auto& [board, side] : Positions(n, 12, rng)) {
      for (int32_t depth = 1; depth <= 4; ++depth) {
        Case c{board, side, depth, 0, 0};
        c.cutBound = rng() % 3 == 0 ? (TopCutBound(side)) : static_cast<int32_t>(rng() % 61) - 30;
        if (KernelCut(c, depth, 0).leaves > 30000) continue;
        const int32_t guess = static_cast<int32_t>(rng() % 61) - 30;
        const SubtreeKernel* kernel = FastKernelFor(n);
        SubtreeQuestion q = Question(c);
        q.childBound = guess;
        const SearchAnswer a = kernel->CutInterval(q, nullptr, nullptr);
        const int32_t lo = a.lo, hi = a.hi;
        ASSERT_LE(lo, guess) << Describe(c);
        ASSERT_GE(hi, guess) << Describe(c);
        ASSERT_EQ(a, KernelCut(c, depth, guess)) << Describe(c);
        if (lo != INT32_MIN || hi != INT32_MAX) ++bounded;
        for (int32_t b = std::max(lo, guess - 50); b <= std::min(hi, guess + 50); ++b)
          ASSERT_EQ(KernelCut(c, depth, b), a) << Describe(c) << "bound " << b << " in " << lo << ".." << hi;
        for (int32_t end : {lo == INT32_MIN ? INT32_MIN : lo - 1, hi == INT32_MAX ? INT32_MAX : hi + 1}) {
          if (end == INT32_MIN || end == INT32_MAX) continue;
          ++ends;
          endsDiffer += !(KernelCut(c, depth, end) == a);
        }
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 300);
  EXPECT_GE(bounded, 100);
  EXPECT_GE(endsDiffer * 10, ends * 9) << endsDiffer << " of " << ends << " ends differ";
}

// The caller's side of a search ahead: going through the moves in scan
// order, each answer taken is the kernel's for that move with the real best
// at that point, leaves included; with one thread nothing is started.
TEST(CutLookAhead, EachAnswerIsTheKernelsWithTheRealBest) {
  const std::vector<Case>& cases = ThreadedCases();
  int taken = 0;
  for (size_t i = 0; i < cases.size(); i += 3) {
    const Case& c = cases[i];
    const int n = c.board.n;
    const SubtreeKernel* kernel = FastKernelFor(n);
    EXPECT_FALSE(CutLookAhead(*kernel, Question(c), 1).Active());
    CutLookAhead ahead(*kernel, Question(c), 4);
    if (!ahead.Active()) continue;
    int32_t best = StartBest(c.colour);
    for (auto [x, y] : LegalMoves(c.board, c.colour)) {
      TestBoard after = c.board;
      PlaceStone(after.data(), n, c.colour, x, y);
      if (GameResult(after.data(), n) != kGameOn) continue;  // a leaf, not asked for
      Case reply{after, Opponent(c.colour), c.depth - 1, c.childBound, best};
      const SearchAnswer expected = KernelCut(reply, reply.depth, best);
      SearchAnswer a{0, 7, 7, 0};
      int64_t shown = 500;
      ASSERT_TRUE(ahead.Take(x, y, a, &shown, nullptr)) << Describe(c);
      EXPECT_EQ(shown, 500 + a.leaves);
      ASSERT_EQ(a, expected) << Describe(c) << "move " << x << ", " << y;
      ++taken;
      if (a.x != -1 && Better(c.colour, a.value, best)) best = a.value;
      if (Stops(c.colour, a.value, c.cutBound)) break;
    }
    SearchAnswer none;
    EXPECT_FALSE(ahead.Take(n, n, none, nullptr, nullptr)) << "no move there";
  }
  EXPECT_GE(taken, 100);
}

// A host that records its pumps: the thread they come on, the search's
// workers alive then, and the leaf count the caller shows; it asks for the
// stop after stopAfter pumps (never when 0).
class RecordingHost : public SearchHost {
 public:
  explicit RecordingHost(const int64_t* leaves, int stopAfter) : leaves_(leaves), stopAfter_(stopAfter) {}
  void Progress(int32_t, int32_t) override {}
  void TraceDraw() override {}
  void ShowCells(int32_t, const int32_t*) override {}
  void ShowMoveScores(const MoveScoreMark*, int32_t) override {}
  void Pause() override {}
  void Pump() override {
    ++pumps;
    if (std::this_thread::get_id() != caller) offThread = true;
    mostLive = std::max(mostLive, CountWorkers().live);
    if (*leaves_ < lastLeaves) leavesWentBack = true;
    lastLeaves = *leaves_;
    if (stopAfter_ && pumps >= stopAfter_ && !stopAsked) {
      stopAsked = true;
      stopAt = std::chrono::steady_clock::now();
    }
  }
  bool Stopped() override { return stopAsked; }

  std::thread::id caller = std::this_thread::get_id();
  int pumps = 0;
  bool offThread = false;
  int64_t mostLive = 0;
  int64_t lastLeaves = 0;
  bool leavesWentBack = false;
  bool stopAsked = false;
  std::chrono::steady_clock::time_point stopAt;

 private:
  const int64_t* leaves_;
  int stopAfter_;
};

// An 8 x 8 mid-game position whose depth-10 cut search takes a good part
// of a second on one thread.
Case DeepCase(int32_t depth) {
  Case c{test::FromRows({"........", "..W.....", "..WWB...", ".BBWBW..", "..BWWB..", "..WBBB..", "...W....",
                         "........"}),
         kBlack, depth, -kTopBound, kTopBound};
  return c;
}

// A search split while running hands the branch that replaces it the moves
// it had finished. Here the searches split are deep enough to be lines of
// several levels themselves: the branch takes its first move's answer from
// the split search and leaves the levels below unsearched, and searches
// them after all when aimed at a guess that answer does not hold for.
TEST(ThreadedCut, BranchSplitWhileRunningKeepsWhatItFinished) {
  struct Row {
    int32_t depth;
    int32_t threads;
    int32_t skew;
    uint32_t splitAfterReads;
    bool flipSkew;  // the search is not split then but wanted with another guess
  };
  // One worker's rows are in a fixed order. They hand out the branches'
  // searches mixed (CutTrial::mixBranches), as on more than two threads: in
  // the order of two threads one worker runs only searches whose guesses are
  // settled. Of them, those at skew -5000 and 5000 aim branches split this
  // way at guesses their first move's answer does not hold for
  // (levelsResumed), and the last two split the searches that their guess
  // moved away from. (Flipping the guesses that often makes a deeper search
  // crawl.)
  const Row rows[] = {{8, 1, -4, 16, false},   {8, 1, 4, 16, false},     {8, 1, -5000, 32, false},
                      {8, 2, 0, 16, false},    {8, 8, -5000, 32, false}, {9, 1, -5000, 32, false},
                      {9, 1, 5000, 16, false}, {9, 2, 0, 16, false},     {9, 8, 0, 8, false},
                      {8, 1, 3, 8, true},      {8, 1, 2, 16, true}};
  CutTrial total;
  for (const Row& row : rows) {
    const Case c = DeepCase(row.depth);
    CutTrial trial = BranchTrial(6, 3, row.skew, row.splitAfterReads);
    trial.flipSkew = row.flipSkew;
    trial.mixBranches = row.threads == 1;
    EXPECT_EQ(Threaded(c, row.threads, nullptr, &trial), KernelCut(c, c.depth, c.childBound))
        << "depth " << row.depth << " threads " << row.threads << " skew " << row.skew << " split after "
        << row.splitAfterReads << (row.flipSkew ? " flipping the skew" : "");
    total.takenFromSplit += trial.takenFromSplit;
    total.levelsSkipped += trial.levelsSkipped;
    total.levelsResumed += trial.levelsResumed;
    total.splitForGuess += trial.splitForGuess;
  }
  EXPECT_GT(total.takenFromSplit, 100) << "moves a branch took from the search it was split from";
  EXPECT_GT(total.levelsSkipped, 100) << "levels below such a first move left unsearched";
  EXPECT_GT(total.levelsResumed, 20) << "of them, searched after all";
  EXPECT_GT(total.splitForGuess, 100) << "searches split because their move was wanted with another guess";
}

// On two threads or one, the branches' searches go by the move of the trunk
// that they hang from, in scan order: a branch is aimed at the guess that
// the answers of the trunk's moves before its own settle. On one worker
// (whose order is fixed) no move is then searched a second time for a guess
// that moved, where handing out the branches' searches mixed, as on more
// threads, searches some again.
TEST(ThreadedCut, BranchesGoInTheOrderOfTheirTrunkMoves) {
  for (int32_t depth : {8, 9}) {
    const Case c = DeepCase(depth);
    for (bool mix : {false, true}) {
      CutTrial trial = BranchTrial(6, 3, 0, 0);
      trial.mixBranches = mix;
      EXPECT_EQ(Threaded(c, 1, nullptr, &trial), KernelCut(c, c.depth, c.childBound)) << depth;
      EXPECT_GT(trial.branches, 10) << depth;
      if (mix)
        EXPECT_GT(trial.searchedAgain, 5) << depth;
      else
        EXPECT_EQ(trial.searchedAgain, 0) << depth;
    }
  }
}

// A branch searched ahead that finished for a guess which has moved since
// waits for its move's turn while other searches are queued. On one worker
// (a fixed order) in the order of many threads some do wait here; there,
// and on 2 and 8 threads made to keep branches aside whenever anything is
// queued, with guesses right and far off, the answer is the kernel's.
TEST(ThreadedCut, FinishedBranchesAheadWaitForTheirTurn) {
  const Case c{test::FromRows({"........", "..BW....", "...W....", "...WBB..", "...WB...", "..BBW...",
                               ".....W..", "........"}),
               kBlack, 8, -kTopBound, kTopBound};
  const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
  for (int32_t threads : {1, 2, 8}) {
    for (int32_t skew : {0, -5000, 5000}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, skew " << skew);
      CutTrial trial = BranchTrial(6, 3, skew, 0);
      trial.splitOnOneThread = threads == 1;
      trial.mixBranches = true;
      trial.keepAsideWhileQueued = 1;
      EXPECT_EQ(Threaded(c, threads, nullptr, &trial), kernel);
      if (threads == 1 && skew == 0) {
        EXPECT_GT(trial.keptAside, 10);
      }
    }
  }
}

// With a pacer, the calling thread pumps while the workers search, the leaf
// count it shows only grows, and the answer is the kernel's; with one
// thread no thread is started.
TEST(ThreadedCut, CallerPumpsWhileWorkersRun) {
  const Case c = DeepCase(9);
  const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
  ASSERT_EQ(CountWorkers().live, 0);
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    int64_t leaves = 0;
    RecordingHost host(&leaves, 0);
    Pacer pacer(&host);
    const SearchAnswer a = ThreadedCut(*FastKernelFor(8), Question(c), threads, &pacer, &leaves);
    EXPECT_EQ(leaves, a.leaves);
    EXPECT_EQ(a, kernel);
    EXPECT_GT(host.pumps, 0);
    EXPECT_FALSE(host.offThread);
    EXPECT_FALSE(host.leavesWentBack);
    EXPECT_LE(host.lastLeaves, kernel.leaves);
    if (threads == 1) {
      EXPECT_EQ(host.mostLive, 0);
    } else {
      EXPECT_GT(host.mostLive, 0);
    }
    EXPECT_EQ(CountWorkers().live, 0) << "a worker outlived the search";
  }
}

// The calling thread searches alone first, with no worker, then beside the
// workers, then leaves its search to them; whichever way the answer comes,
// it is the kernel's, the count shown is raised by its leaves and no
// worker outlives the call. With a pacer the calling thread's search is
// never cut short by the workers, so with room to end it is the answer.
TEST(ThreadedCut, SearchesAloneFirstThenBesideTheWorkers) {
  const Case c = DeepCase(9);
  const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
  constexpr uint32_t kAll = 1u << 30;  // more reads than the search has
  struct Row {
    uint32_t alone, beside;
    bool paced;
    bool workersStart;
    int answerAlone;  // 1 the calling thread's, 0 the workers', -1 either
  };
  const Row rows[] = {
      {kAll, 1, false, false, 1}, {kAll, 1, true, false, 1}, {1, kAll, true, true, 1},
      {1, kAll, false, true, -1}, {1, 1, false, true, 0},    {1, 1, true, true, 0},
  };
  ASSERT_EQ(CountWorkers().live, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "alone " << row.alone << ", beside " << row.beside
                                    << (row.paced ? ", paced" : ""));
    CutTrial trial;
    trial.aloneClockReads = row.alone;
    trial.besideClockReads = row.beside;
    int64_t leaves = 1000;  // added to, not overwritten
    RecordingHost host(&leaves, 0);
    Pacer pacer(&host);
    const int64_t started = CountWorkers().started;
    const SearchAnswer a =
        ThreadedCut(*FastKernelFor(8), Question(c), 8, row.paced ? &pacer : nullptr, &leaves, &trial);
    EXPECT_EQ(a, kernel);
    EXPECT_EQ(leaves, 1000 + a.leaves);
    EXPECT_EQ(CountWorkers().started > started, row.workersStart);
    if (row.answerAlone >= 0) {
      EXPECT_EQ(trial.searchedAlone, row.answerAlone == 1);
    }
    EXPECT_EQ(CountWorkers().live, 0) << "a worker outlived the search";
    EXPECT_FALSE(host.offThread);
    EXPECT_FALSE(host.leavesWentBack);
  }
}

// The moves that the calling thread finishes on the line of first moves
// are taken as they stand, as it goes on beside the workers and when it
// leaves its search to them: with no worker beside it (one thread, the
// workers' road taken), the work it leaves to them is smaller than the
// search by what it had done, and the answer is the kernel's wherever it
// leaves. It does not leave while it is inside a first move that the trunk
// could not take (below the trunk's last level, or a level just entered).
TEST(ThreadedCut, KeepsWhatTheCallingThreadFinishedAlone) {
  int kept = 0;
  int64_t searched = 0, counted = 0, asItWent = 0;
  for (const Case& c : ThreadedCases()) {
    const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
    for (uint32_t beside : {1u, 3u, 10u, 40u}) {
      CutTrial trial;
      trial.splitOnOneThread = true;
      trial.aloneClockReads = 1;
      trial.besideClockReads = beside;
      const SearchAnswer a = Threaded(c, 1, nullptr, &trial);
      ASSERT_EQ(a, kernel) << Describe(c) << "leaving after " << beside << " reads";
      if (trial.searchedAlone) continue;
      // It leaves only once the trunk can take something of its search.
      EXPECT_GT(trial.takenFromAlone + trial.takenAsItWent, 0)
          << Describe(c) << "leaving after " << beside << " reads";
      asItWent += trial.takenAsItWent;
      ++kept;
      searched += trial.leavesSearched;
      counted += a.leaves;
    }
  }
  EXPECT_GE(kept, 50);
  EXPECT_GT(asItWent, 0) << "nothing was taken while the calling thread searched on";
  EXPECT_LT(searched, counted * 9 / 10) << "the workers searched what the calling thread had done";
}

// The engine command's cut search with no display: the same line whatever
// the thread count, and the kernel's answer.
TEST(ThreadedCut, EngineCommandGivesTheKernelsAnswerOnAnyThreads) {
  const Case c = DeepCase(8);
  const SearchAnswer kernel = KernelCut(c, c.depth, c.childBound);
  for (int32_t threads : {1, 2, 8}) {
    cli::SearchOptions options;
    options.depth = c.depth;
    options.threads = threads;
    cli::Position pos;
    pos.n = 8;
    std::copy(c.board.cells.begin(), c.board.cells.end(), pos.board.begin());
    std::ostringstream events;
    const SearchAnswer r = cli::RunSearch(options, pos, events);
    EXPECT_EQ((SearchAnswer{r.value, r.x, r.y, r.leaves}), kernel) << threads << " threads";
    EXPECT_EQ(events.str(), "");
  }
}

// A stop asked for in the middle of a search far too deep to finish ends
// every worker promptly (the machine may be busy: the limit here is loose).
TEST(ThreadedCut, StopEndsEveryWorker) {
  const Case c = DeepCase(16);
  ASSERT_EQ(CountWorkers().live, 0);
  int64_t leaves = 0;
  RecordingHost host(&leaves, 5);
  Pacer pacer(&host);
  ThreadedCut(*FastKernelFor(8), Question(c), 8, &pacer, &leaves);
  const auto end = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.stopAsked);
  EXPECT_TRUE(pacer.stopped());
  EXPECT_LT(std::chrono::duration<double>(end - host.stopAt).count(), 2.0);
  EXPECT_GT(host.mostLive, 0);
  EXPECT_EQ(CountWorkers().live, 0);
}

// A search that ends within the calling thread's first spell alone, as
// most do, takes no memory: nothing that only the workers need is made
// before the spell ends. (The trial's spell is longer than the search, so
// the run is the same on any machine.)
TEST(ThreadedCut, SearchEndingInTheFirstSpellTakesNoMemory) {
  const Case c = DeepCase(5);
  const SubtreeKernel* kernel = FastKernelFor(8);
  const SearchAnswer expected = KernelCut(c, c.depth, c.childBound);
  for (int32_t threads : {2, 8}) {
    CutTrial trial;
    trial.aloneClockReads = 1u << 30;
    trial.besideClockReads = 1;
    const int64_t before = test::Allocations();
    const SearchAnswer a = ThreadedCut(*kernel, Question(c), threads, nullptr, nullptr, &trial);
    EXPECT_EQ(test::Allocations(), before) << threads << " threads";
    EXPECT_EQ(a, expected);
    EXPECT_TRUE(trial.searchedAlone);
  }
}

}  // namespace
}  // namespace reversi
