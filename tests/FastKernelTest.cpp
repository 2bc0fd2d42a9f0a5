// The fast kernels against the cell-by-cell searches: the same value, the
// same move and the same leaf count on positions reached by random play on
// every board size, for both colours and both searches; the bitboard
// operations against the rules; the top-level searches handing subtrees to
// the kernels; unwinding when the program closes; and the leaf total of the
// bench set.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ProcessorBuilds.h"
#include "TestAnswers.h"
#include "TestBoards.h"
#include "cli/BenchSet.h"
#include "engine/Engine.h"
#include "engine/kernel/BitBoard.h"
#include "engine/kernel/BitBoardWide.h"
#include "engine/kernel/KernelChoice.h"
#include "engine/threads/ParallelFull.h"
#include "engine/threads/Workers.h"

namespace reversi {
namespace {

using test::Empties;
using test::LegalMoves;
using test::RandomPly;
using test::StartBoard;
using test::TestBoard;
using test::ToRows;

struct Sample {
  TestBoard board;
  char colour;  // the side searched, not always the side to move
  int32_t depth;
};

// Whether colour has a move after which the opponent has none while the
// board is not full: a move that is never eligible above depth 0.
bool HasStallingMove(const TestBoard& b, char colour) {
  for (auto [x, y] : LegalMoves(b, colour)) {
    TestBoard after = b;
    PlaceStone(after.data(), after.n, colour, x, y);
    if (GameResult(after.data(), after.n) == kGameOn && LegalMoves(after, Opponent(colour)).empty())
      return true;
  }
  return false;
}

// The deepest search, up to maxDepth, whose rough size moves^(depth+1)
// stays within a budget, so that the whole set stays quick.
int32_t DepthFor(int moves, int32_t maxDepth) {
  const double budget = 800;
  const double m = moves < 2 ? 2 : moves;
  int32_t depth = maxDepth;
  double size = 1;
  for (int32_t i = 0; i <= depth; ++i) size *= m;
  while (depth > 0 && size > budget) {
    size /= m;
    --depth;
  }
  return depth;
}

// Positions reached by random legal play from the start of every size, a
// side without a move passing, each game played to its end. Plies are kept
// at random, the last ones of each game always (they hold the one-empty and
// no-move positions); the side searched is now and then the one not to move.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = [] {
    std::mt19937 rng(0x5EED);
    std::vector<Sample> out;
    for (int n = kMinSize; n <= kMaxSize; ++n) {
      const unsigned keepPerMille = std::min(1000, 60000 / (n * n));
      const int32_t maxDepth = n <= 8 ? 3 : 2;
      size_t kept = 0;
      while (kept < 600) {
        TestBoard b = StartBoard(n);
        char side = kBlack;
        for (;;) {
          if (rng() % 1000 < keepPerMille || Empties(b) <= 2) {
            const char colour = rng() % 4 == 0 ? Opponent(side) : side;
            const int32_t limit = static_cast<int32_t>(rng() % (maxDepth + 1));
            out.push_back({b, colour, DepthFor(static_cast<int>(LegalMoves(b, colour).size()), limit)});
            ++kept;
          }
          if (!RandomPly(b, side, rng)) break;
        }
      }
    }
    return out;
  }();
  return samples;
}

std::string Describe(const Sample& s, const char* search, int32_t cutBound, int32_t childBound) {
  std::ostringstream text;
  text << search << " " << s.board.n << "x" << s.board.n << " colour " << s.colour << " depth " << s.depth
       << " bounds " << cutBound << "/" << childBound << "\n";
  for (const std::string& row : ToRows(s.board)) text << "  " << row << "\n";
  return text.str();
}

// The cell-by-cell search with no host and no kernel, or with the given
// kernel for the replies and, when host is given, a pacer on it.
SearchAnswer Reference(const Sample& s, bool cut, int32_t cutBound, int32_t childBound,
                       const SubtreeKernel* kernel = nullptr, SearchHost* host = nullptr) {
  TestBoard b = s.board;
  int32_t cellScore[kBoardBytes];
  SearchSettings settings;
  settings.progressDepth = s.depth;
  Pacer pacer(host);
  SearchAnswer a{0, 7, 7, 0};
  SearchContext ctx(b.data(), b.n, b.n * b.n, cellScore, &a.leaves, &settings);
  ctx.kernel = kernel;
  ctx.host = host;
  ctx.pacer = host ? &pacer : nullptr;
  a.value = cut ? CutSearch(ctx, s.depth, s.colour, a.x, a.y, cutBound, childBound)
                : FullSearch(ctx, s.depth, s.colour, a.x, a.y);
  EXPECT_EQ(b.cells, s.board.cells) << "the board is not restored";
  return a;
}

// The builds of the kernels that this processor runs: the baseline one
// always, the others where the processor has what they need.
std::vector<KernelBuild> Builds() {
  std::vector<KernelBuild> builds;
  for (KernelBuild build : {KernelBuild::kBaseline, KernelBuild::kPopcnt, KernelBuild::kAvx2})
    if (FastKernelFor(kMinSize, build)) builds.push_back(build);
  return builds;
}

// The full search's question of a sample.
SubtreeQuestion Question(const Sample& s) {
  return {s.board.data(), s.board.n, s.board.n * s.board.n, s.depth, s.colour};
}

// The kernel called directly; the leaf counter it is shown starts off at
// 1000 to show that the kernel adds to it.
SearchAnswer Kernel(const Sample& s, bool cut, int32_t cutBound, int32_t childBound, Pacer* pacer = nullptr,
                    KernelBuild build = BestKernelBuild()) {
  const SubtreeKernel* kernel = FastKernelFor(s.board.n, build);
  const int64_t before = 1000;
  int64_t shown = before;
  const SubtreeQuestion q{s.board.data(), s.board.n, s.board.n * s.board.n, s.depth, s.colour,
                          cutBound,       childBound};
  const SearchAnswer a = cut ? kernel->Cut(q, pacer, &shown) : kernel->Full(q, pacer, &shown);
  EXPECT_EQ(shown, before + a.leaves) << "the count shown is raised by the answer's leaves";
  return a;
}

TEST(FastKernel, OneForEverySizeInEachBuild) {
  std::set<const SubtreeKernel*> kernels;
  const std::vector<KernelBuild> builds = Builds();
  for (KernelBuild build : builds) {
    SCOPED_TRACE(KernelBuildName(build));
    for (int n = kMinSize; n <= kMaxSize; ++n) {
      ASSERT_NE(FastKernelFor(n, build), nullptr) << n;
      kernels.insert(FastKernelFor(n, build));
    }
    EXPECT_EQ(FastKernelFor(kMinSize - 1, build), nullptr);
    EXPECT_EQ(FastKernelFor(kMaxSize + 1, build), nullptr);
  }
  EXPECT_EQ(kernels.size(), builds.size() * static_cast<size_t>(kMaxSize - kMinSize + 1));
  // The game gets the last build this processor runs.
  for (int n = kMinSize; n <= kMaxSize; ++n)
    EXPECT_EQ(FastKernelFor(n), FastKernelFor(n, builds.back())) << n;
  EXPECT_EQ(BestKernelBuild(), builds.back());
  EXPECT_EQ(FastKernelFor(kMinSize - 1), nullptr);
}

using test::kEveryBuild;
using test::Refusal;

TEST(FastKernel, TakesTheBestBuildTheProcessorRuns) {
  const std::vector<std::string> runnable = test::RunnableBuilds();
  std::vector<std::string> names;
  for (KernelBuild build : Builds()) names.push_back(KernelBuildName(build));
  EXPECT_EQ(names, runnable);
  EXPECT_EQ(KernelBuildName(BestKernelBuild()), runnable.back());
  for (KernelBuild build : kEveryBuild) {
    const std::string refusal = Refusal(build);
    const std::string lacks = refusal.rfind("this processor lacks ", 0) == 0 ? refusal.substr(21) : "";
    if (KernelBuildInProgram(build)) {
      EXPECT_EQ(ProcessorLacks(build), lacks) << KernelBuildName(build);
    }
  }
}

// Sets REVERSI_KERNEL (unsets it for nullptr) for the life of the object.
class KernelVariable {
 public:
  explicit KernelVariable(const char* value) {
    if (const char* old = std::getenv("REVERSI_KERNEL")) old_ = old, had_ = true;
    Set(value);
  }
  ~KernelVariable() { Set(had_ ? old_.c_str() : nullptr); }
  static void Set(const char* value) {
    if (value)
      setenv("REVERSI_KERNEL", value, 1);
    else
      unsetenv("REVERSI_KERNEL");
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(FastKernel, RequestedBuildComesFromTheEnvironment) {
  struct Case {
    const char* value;
    bool ok;
    KernelBuild build;
    std::string problem;
  };
  std::vector<Case> cases = {
      {nullptr, true, BestKernelBuild(), ""},
      {"", true, BestKernelBuild(), ""},
      {"AVX2", false, BestKernelBuild(),
       "REVERSI_KERNEL=AVX2: unknown build, expected baseline, popcnt or avx2"},
      {"portable", false, BestKernelBuild(),
       "REVERSI_KERNEL=portable: unknown build, expected baseline, popcnt or avx2"},
  };
  for (KernelBuild build : kEveryBuild) {
    const std::string name = KernelBuildName(build);
    if (Refusal(build).empty())
      cases.push_back({KernelBuildName(build), true, build, ""});
    else
      cases.push_back({KernelBuildName(build), false, BestKernelBuild(),
                       "REVERSI_KERNEL=" + name + ": " + Refusal(build)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    KernelVariable variable(c.value);
    const KernelRequest r = RequestedKernelBuild();
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(KernelBuildName(r.build), std::string(KernelBuildName(c.build)));
    EXPECT_EQ(r.problem, c.problem);
  }
}

std::string TakenLine(const char* value, KernelBuild& taken) {
  KernelVariable variable(value);
  std::FILE* errors = std::tmpfile();
  taken = TakeKernelBuild(RequestedKernelBuild(), errors);
  std::string text(256, '\0');
  std::rewind(errors);
  text.resize(std::fread(text.data(), 1, text.size(), errors));
  std::fclose(errors);
  return text;
}

// The window takes the kernels with no check of its own: a build it cannot
// have costs one line on standard error, and the best one is used.
TEST(FastKernel, ActiveBuildFallsBackToTheBestWithOneLine) {
  const std::vector<std::string> runnable = test::RunnableBuilds();
  const std::string best = KernelBuildName(BestKernelBuild());
  std::vector<std::pair<std::string, std::string>> refused = {
      {"sse9", "REVERSI_KERNEL=sse9: unknown build, expected baseline, popcnt or avx2"}};
  for (KernelBuild build : kEveryBuild)
    if (!Refusal(build).empty())
      refused.push_back({KernelBuildName(build),
                         std::string("REVERSI_KERNEL=") + KernelBuildName(build) + ": " + Refusal(build)});
  for (const auto& [value, problem] : refused) {
    SCOPED_TRACE(value);
    KernelBuild taken = KernelBuild::kBaseline;
    const std::string line = TakenLine(value.c_str(), taken);
    EXPECT_EQ(line, std::string(program_invocation_short_name) + ": " + problem + "; using the " + best +
                        " build\n");
    EXPECT_EQ(taken, BestKernelBuild());
  }
  // A build it can have is taken, silently.
  for (const std::string& name : runnable) {
    KernelBuild taken = BestKernelBuild();
    EXPECT_EQ(TakenLine(name.c_str(), taken), "");
    EXPECT_EQ(KernelBuildName(taken), name);
  }
  // The program's own choice follows the environment it started with.
  EXPECT_EQ(ActiveKernelBuild(), RequestedKernelBuild().build);
  for (int n = kMinSize; n <= kMaxSize; ++n)
    EXPECT_EQ(FastKernelFor(n), FastKernelFor(n, ActiveKernelBuild()));
}

TEST(FastKernel, SameAnswersAsCellByCell) {
  const std::vector<Sample>& samples = Samples();
  ASSERT_GE(samples.size(), 10000u);
  std::mt19937 rng(77);
  const int32_t bounds[] = {-kTopBound, kTopBound, -kStartBest, kStartBest};
  int noMove = 0, oneEmpty = 0, stalling = 0, stopped = 0, deep = 0;
  std::set<int> sizes;
  int failures = 0;
  // Every build this processor runs, each against the same answers.
  const std::vector<KernelBuild> builds = Builds();
  for (const Sample& s : samples) {
    sizes.insert(s.board.n);
    if (LegalMoves(s.board, s.colour).empty()) ++noMove;
    if (Empties(s.board) == 1) ++oneEmpty;
    // Looked for where it is cheap and likely: small boards, late games.
    if (s.depth >= 1 && (s.board.n <= 8 || Empties(s.board) <= 12) && HasStallingMove(s.board, s.colour))
      ++stalling;
    if (s.depth >= 2) ++deep;

    const SearchAnswer full = Reference(s, false, 0, 0);
    for (KernelBuild build : builds) {
      const SearchAnswer fastFull = Kernel(s, false, 0, 0, nullptr, build);
      if (!(full == fastFull)) {
        ADD_FAILURE() << Describe(s, "full", 0, 0) << "cell by cell " << full << ", "
                      << KernelBuildName(build) << " kernel " << fastFull;
        ++failures;
      }
    }

    // Half of the cut searches from the top-level bounds, the others from
    // bounds that can stop the kernel's own first invocations.
    int32_t cutBound, childBound;
    if (rng() % 2 == 0) {
      cutBound = TopCutBound(s.colour);
      childBound = -cutBound;
    } else {
      const auto pick = [&] {
        return rng() % 4 == 0 ? bounds[rng() % 4] : static_cast<int32_t>(rng() % 61) - 30;
      };
      cutBound = pick();
      childBound = pick();
    }
    const SearchAnswer cut = Reference(s, true, cutBound, childBound);
    for (KernelBuild build : builds) {
      const SearchAnswer fastCut = Kernel(s, true, cutBound, childBound, nullptr, build);
      if (!(cut == fastCut)) {
        ADD_FAILURE() << Describe(s, "cut", cutBound, childBound) << "cell by cell " << cut << ", "
                      << KernelBuildName(build) << " kernel " << fastCut;
        ++failures;
      }
    }
    if (cut.leaves < full.leaves) ++stopped;
    ASSERT_LT(failures, 10) << "stopping after ten differences";
  }
  EXPECT_EQ(sizes.size(), static_cast<size_t>(kMaxSize - kMinSize + 1));
  // The set holds the corners of the rules, many times over.
  EXPECT_GE(noMove, 50) << "positions where the side has no legal move";
  EXPECT_GE(oneEmpty, 50) << "positions with one empty cell";
  EXPECT_GE(stalling, 50) << "positions with a move that leaves the opponent without a move";
  EXPECT_GE(stopped, 200) << "cut searches that stopped somewhere";
  EXPECT_GE(deep, 1000) << "searches of depth 2 or more";
}

// The last ply on the wide boards, whose kernel looks for the first move
// alone where a gain can fall below the floor: floors from below the least
// gain (every move tried) through the gains of the moves (a stop at the
// first move, or a search that goes on past it) to above them all, and
// positions with no move. Each answer, leaves included, is the cell-by-cell
// one.
TEST(FastKernel, WideLastPlyAtEveryFloor) {
  int stopsAtFirst = 0, goesOn = 0, triesEvery = 0, noMove = 0;
  int32_t cellScore[kBoardBytes];
  const std::vector<KernelBuild> builds = Builds();
  const std::vector<Sample>& samples = Samples();
  for (size_t i = 0; i < samples.size(); i += 2) {
    if (samples[i].board.n <= 8) continue;
    Sample s = samples[i];
    s.depth = 0;
    const int moves = static_cast<int>(LegalMoves(s.board, s.colour).size());
    const int32_t value = Evaluate(s.board.data(), s.board.n, s.board.n * s.board.n, cellScore);
    for (int32_t floor = -2; floor <= 40; floor += 3) {
      const int32_t cutBound = s.colour == kBlack ? value + floor : value - floor;
      const SearchAnswer expected = Reference(s, true, cutBound, 0);
      for (KernelBuild build : builds)
        ASSERT_EQ(Kernel(s, true, cutBound, 0, nullptr, build), expected)
            << Describe(s, "cut", cutBound, 0) << KernelBuildName(build) << " kernel";
      if (moves == 0)
        ++noMove;
      else if (expected.leaves == moves)
        ++triesEvery;
      else if (expected.leaves == 1)
        ++stopsAtFirst;
      else
        ++goesOn;
    }
  }
  EXPECT_GE(stopsAtFirst, 1000);
  EXPECT_GE(goesOn, 1000);
  EXPECT_GE(triesEvery, 1000);
  EXPECT_GE(noMove, 100);
}

// The wide boards' cut searches of one or more plies above the last, where
// an invocation that never stops reads its leaf replies' values only
// against its best so far: mid-game positions of every wide size at depths
// 1 to 3, each searched from the top-level bounds (which never stop) and
// from bounds about its value (its replies can stop, and the top level
// itself can in every other one). Each answer, leaves included, is the
// cell-by-cell one.
TEST(FastKernel, WideRepliesValuedOnlyWhereTheyCount) {
  std::mt19937 rng(0xB0A2D);
  const std::vector<KernelBuild> builds = Builds();
  int32_t cellScore[kBoardBytes];
  int deep = 0, stopped = 0;
  for (int n = 9; n <= kMaxSize; ++n) {
    for (int k = 0; k < 40; ++k) {
      TestBoard b = StartBoard(n);
      char side = kBlack;
      const int plies = n * n / 6 + static_cast<int>(rng() % (n * n * 2 / 3));
      bool on = true;
      for (int i = 0; i < plies && on; ++i) on = RandomPly(b, side, rng);
      if (!on) continue;
      // As deep as some thousands of leaves allow.
      const double m = static_cast<double>(LegalMoves(b, side).size());
      const int32_t depth = m * m * m * m < 5000 ? 3 : m * m * m < 12000 ? 2 : 1;
      const Sample s{b, side, depth};
      const int32_t value = Evaluate(b.data(), n, n * n, cellScore);
      const auto near = [&] { return value + static_cast<int32_t>(rng() % 41) - 20; };
      const int32_t top = TopCutBound(side);
      const std::pair<int32_t, int32_t> bounds[] = {{top, -top}, {k % 2 ? near() : top, near()}};
      for (auto [cutBound, childBound] : bounds) {
        const SearchAnswer cut = Reference(s, true, cutBound, childBound);
        for (KernelBuild build : builds)
          ASSERT_EQ(Kernel(s, true, cutBound, childBound, nullptr, build), cut)
              << Describe(s, "cut", cutBound, childBound) << KernelBuildName(build) << " kernel";
        if (childBound == -top && depth >= 2) ++deep;
        if (cutBound != top) ++stopped;
      }
    }
  }
  EXPECT_GE(deep, 150) << "searches of depth 2 or more from the top-level bounds";
  EXPECT_GE(stopped, 150) << "searches from bounds that can stop the top level";
}

// A host that lets events run and never asks the search to stop.
class QuietHost : public SearchHost {
 public:
  void Progress(int32_t, int32_t) override { ++progress; }
  void TraceDraw() override {}
  void ShowCells(int32_t, const int32_t*) override {}
  void ShowMoveScores(const MoveScoreMark*, int32_t) override {}
  void Pause() override {}
  void Pump() override {}
  bool Stopped() override { return stopped; }
  int progress = 0;
  bool stopped = false;
};

TEST(FastKernel, TopLevelSearchesHandTheRepliesOver) {
  int checked = 0;
  const std::vector<Sample>& samples = Samples();
  for (size_t i = 0; i < samples.size(); i += 13) {
    const Sample& s = samples[i];
    if (s.depth < 1) continue;
    const SubtreeKernel* kernel = FastKernelFor(s.board.n);
    for (bool cut : {false, true}) {
      const int32_t bound = TopCutBound(s.colour);
      QuietHost plainHost, kernelHost;
      const SearchAnswer plain = Reference(s, cut, bound, -bound, nullptr, &plainHost);
      const SearchAnswer fast = Reference(s, cut, bound, -bound, kernel, &kernelHost);
      EXPECT_EQ(plain, fast) << Describe(s, cut ? "cut" : "full", bound, -bound);
      // The top level still shows its progress at every cell.
      EXPECT_EQ(kernelHost.progress, plainHost.progress);
      EXPECT_EQ(kernelHost.progress, s.board.n * s.board.n);
    }
    ++checked;
  }
  EXPECT_GE(checked, 300);
}

TEST(FastKernel, UnwindsWhenTheProgramCloses) {
  for (int n : {8, 12, 20}) {
    SCOPED_TRACE(n);
    QuietHost host;
    host.stopped = true;
    Pacer pacer(&host);
    ASSERT_TRUE(pacer.Check());
    const Sample s{StartBoard(n), kBlack, 12};
    // Searched through, these run for hours.
    for (KernelBuild build : Builds()) {
      const SearchAnswer full = Kernel(s, false, 0, 0, &pacer, build);
      const SearchAnswer cut = Kernel(s, true, -kTopBound, kTopBound, &pacer, build);
      EXPECT_LT(full.leaves, 100) << KernelBuildName(build);
      EXPECT_LT(cut.leaves, 100) << KernelBuildName(build);
    }
  }
}

TEST(FastKernel, OddCellsAndColoursAnswerAsCellByCell) {
  // Bytes that are neither stones nor empty, and a colour that is no stone,
  // never come from the game; the kernel still answers as the rules would.
  std::vector<Sample> odd;
  for (int n : {6, 8, 11}) {
    Sample s{StartBoard(n), kBlack, 2};
    s.board.cells[CellIndex(0, 0)] = 'X';
    s.board.cells[CellIndex(n / 2 - 1, n / 2 + 1)] = 0;
    odd.push_back(s);
    Sample colour{StartBoard(n), 'Q', 2};
    odd.push_back(colour);
  }
  for (const Sample& s : odd)
    for (KernelBuild build : Builds()) {
      EXPECT_EQ(Reference(s, false, 0, 0), Kernel(s, false, 0, 0, nullptr, build))
          << Describe(s, "full", 0, 0) << KernelBuildName(build);
      EXPECT_EQ(Reference(s, true, -kTopBound, kTopBound),
                Kernel(s, true, -kTopBound, kTopBound, nullptr, build))
          << Describe(s, "cut", -kTopBound, kTopBound) << KernelBuildName(build);
    }
}

// The bitboard operations of one size against the rules: the legal moves,
// the board after each of them, what each adds to the evaluation and the
// mover's stones after it.
template <int N>
void CheckBoardOperations(const std::vector<Sample>& samples) {
  using G =
      std::conditional_t<(N <= 8), bits::SmallBoard<(N <= 8 ? N : 8)>, bits::WideBoard<(N > 8 ? N : 9)>>;
  int32_t cellScore[kBoardBytes];
  int checked = 0;
  for (const Sample& s : samples) {
    if (s.board.n != N) continue;
    const char colour = s.colour;
    typename G::Bits mine{}, theirs{};
    int32_t stones = 0;
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) {
        const char c = s.board.at(x, y);
        if (c == colour) G::Add(mine, x, y);
        if (c == Opponent(colour)) G::Add(theirs, x, y);
        stones += c != kEmpty;
      }
    // The kernels carry the evaluation along; here it is only a base.
    const typename G::Pos pos = G::Make(mine, theirs, 0, stones);
    const typename G::Bits moves = G::Moves(pos);
    const int32_t before = Evaluate(s.board.data(), N, -1, cellScore);
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) {
        const bool legal = CanPlace(s.board.data(), N, colour, x, y);
        ASSERT_EQ(G::Has(moves, x, y), legal) << Describe(s, "moves", 0, 0) << x << "," << y;
        if (!legal) continue;
        TestBoard after = s.board;
        PlaceStone(after.data(), N, colour, x, y);
        typename G::Pos child;
        // The cell as the searches know it: the one cell of a set of one.
        typename G::Bits one{};
        G::Add(one, x, y);
        const int cell = typename G::Cursor(one).Cell();
        ASSERT_EQ(G::CellX(cell), x);
        ASSERT_EQ(G::CellY(cell), y);
        const int32_t gain = G::Play(pos, cell, child);
        int32_t moverStones = 0;
        for (int cx = 0; cx < N; ++cx)
          for (int cy = 0; cy < N; ++cy) {
            const char c = after.at(cx, cy);
            moverStones += c == colour;
            ASSERT_EQ(G::Has(G::Mine(child), cx, cy), c == Opponent(colour)) << Describe(s, "play", 0, 0);
            ASSERT_EQ(G::Has(G::Theirs(child), cx, cy), c == colour) << Describe(s, "play", 0, 0);
          }
        if constexpr (N > 8) {
          // Every layout of the wide board holds the same stones as the
          // first.
          const typename G::Pos fresh = G::Make(G::Mine(child), G::Theirs(child), 0, 0);
          for (size_t i = 0; i < sizeof child.w / sizeof child.w[0]; ++i)
            ASSERT_EQ(child.w[i], fresh.w[i]) << Describe(s, "play", 0, 0) << x << "," << y << " word " << i;
        }
        // The evaluation without the full-board term (a cell count that no
        // board reaches), from the mover's side.
        const int32_t change = Evaluate(after.data(), N, -1, cellScore) - before;
        EXPECT_EQ(colour == kBlack ? change : -change, gain) << Describe(s, "gain", 0, 0) << x << "," << y;
        EXPECT_EQ(G::Gain(pos, cell), gain);
        EXPECT_EQ(G::MoverStonesAfter(pos, cell), moverStones);
        ++checked;
      }
  }
  EXPECT_GT(checked, 1000) << N;
}

template <int... kOffsets>
void CheckEverySize(const std::vector<Sample>& samples, std::integer_sequence<int, kOffsets...>) {
  (CheckBoardOperations<kMinSize + kOffsets>(samples), ...);
}

TEST(FastKernel, BoardOperationsFollowTheRules) {
  CheckEverySize(Samples(), std::make_integer_sequence<int, kMaxSize - kMinSize + 1>{});
}

TEST(FastKernel, BenchLeafTotal) {
  // The signature of the searches' behaviour on the bench set: any change
  // to what they do moves it.
  for (KernelBuild build : Builds())
    EXPECT_EQ(bench::TotalLeaves(true, false, build), 4686197) << KernelBuildName(build);
  // The cheaper positions checked against the cell-by-cell searches, and
  // their total.
  int cheap = 0;
  int64_t referenceTotal = 0;
  for (const bench::BenchPosition& p : bench::BenchPositions()) {
    if (!p.cheap) continue;
    const SearchAnswer reference = bench::SearchPosition(p, false);
    const SearchAnswer fast = bench::SearchPosition(p, true);
    EXPECT_TRUE(reference == fast) << p.name << (p.cut ? " cut" : " full") << " depth " << p.depth;
    referenceTotal += reference.leaves;
    ++cheap;
  }
  EXPECT_GE(cheap, 4);
  EXPECT_EQ(bench::TotalLeaves(true, true), referenceTotal);
}

// The full search through ThreadedFull on the given number of threads, the
// leaf counter starting off at 1000.
SearchAnswer Threaded(const Sample& s, int32_t threads, Pacer* pacer = nullptr,
                      KernelBuild build = BestKernelBuild()) {
  const SubtreeKernel* kernel = FastKernelFor(s.board.n, build);
  const int64_t before = 1000;
  int64_t shown = before;
  const SearchAnswer a = ThreadedFull(*kernel, Question(s), threads, pacer, &shown);
  EXPECT_EQ(shown, before + a.leaves) << "the count shown is raised by the answer's leaves";
  return a;
}

// The pieces of the shortcut on their own: the count, and the value with
// its choice.
SearchAnswer Pieces(const Sample& s, KernelBuild build) {
  const SubtreeKernel* kernel = FastKernelFor(s.board.n, build);
  SearchAnswer a = kernel->FullValue(Question(s), nullptr, nullptr);
  EXPECT_EQ(a.leaves, 0);
  a.leaves = kernel->FullCount(Question(s), nullptr, nullptr, nullptr);
  return a;
}

// Late positions of every size searched as deep as a budget of leaves
// allows (up to depth 8), where the threaded search splits its tree, with
// many no-move, one-empty and stalling positions among them.
const std::vector<Sample>& DeepSamples() {
  static const std::vector<Sample> samples = [] {
    std::mt19937 rng(0xDEE9);
    std::vector<Sample> out;
    for (int n = kMinSize; n <= kMaxSize; ++n) {
      const int perSize = n <= 8 ? 60 : 25;
      for (int game = 0; game < perSize; ++game) {
        TestBoard b = StartBoard(n);
        char side = kBlack;
        // Played until a few cells are left, more on the small boards.
        const int leave = 2 + static_cast<int>(rng() % (n <= 6 ? 12 : 10));
        while (Empties(b) > leave) {
          if (!RandomPly(b, side, rng)) break;
        }
        const char colour = rng() % 3 == 0 ? Opponent(side) : side;
        // The deepest depth whose tree stays small (smaller on the large
        // boards, where the cell-by-cell search scans many cells per node).
        const int64_t budget = n <= 8 ? 10000 : 1500;
        const SubtreeKernel* kernel = FastKernelFor(n);
        int32_t depth = 0;
        for (int32_t d = 1; d <= 8; ++d) {
          const int64_t count = kernel->FullCount({b.data(), n, n * n, d, colour}, nullptr, nullptr, nullptr);
          if (count > budget) break;
          depth = d;
        }
        out.push_back({b, colour, depth});
      }
    }
    // The early game of the small boards, where trees are wide.
    for (int n = kMinSize; n <= 8; ++n)
      for (char colour : {kBlack, kWhite}) out.push_back({StartBoard(n), colour, n <= 5 ? 6 : 4});
    return out;
  }();
  return samples;
}

TEST(FastKernel, FullShortcutAndThreadsSameAsCellByCell) {
  int failures = 0;
  int noMove = 0, oneEmpty = 0, stalling = 0, deep = 0, fullBoard = 0;
  std::set<int> sizes;
  const auto check = [&](const Sample& s, const SearchAnswer& reference, const SearchAnswer& answer,
                         const std::string& what) {
    if (reference == answer) return;
    ADD_FAILURE() << Describe(s, what.c_str(), 0, 0) << "cell by cell " << reference << ", " << what << " "
                  << answer;
    ++failures;
  };
  // The deep samples, and every tenth of the others (SameAnswersAsCellByCell
  // compares the kernel's Full, the shortcut, on all of them).
  std::vector<Sample> all = DeepSamples();
  for (size_t i = 0; i < Samples().size(); i += 10) all.push_back(Samples()[i]);
  for (const Sample& s : all) {
    const SearchAnswer reference = Reference(s, false, 0, 0);
    sizes.insert(s.board.n);
    if (LegalMoves(s.board, s.colour).empty()) ++noMove;
    if (Empties(s.board) == 1) ++oneEmpty;
    if (s.depth >= 1 && Empties(s.board) <= 12 && HasStallingMove(s.board, s.colour)) ++stalling;
    if (s.depth >= 1 && Empties(s.board) <= s.depth) ++fullBoard;
    if (s.depth >= 4) ++deep;
    for (KernelBuild build : Builds()) {
      const std::string name = KernelBuildName(build);
      check(s, reference, Kernel(s, false, 0, 0, nullptr, build), name + " shortcut");
      check(s, reference, Pieces(s, build), name + " count and value");
      // The kernel that evaluates every leaf stays the same.
      const SubtreeKernel* kernel = FastKernelFor(s.board.n, build);
      check(s, reference, kernel->FullEveryLeaf(Question(s), nullptr, nullptr), name + " every leaf");
    }
    for (int32_t threads : {1, 2, 8})
      check(s, reference, Threaded(s, threads), std::to_string(threads) + " threads");
    ASSERT_LT(failures, 10) << "stopping after ten differences";
  }
  EXPECT_EQ(sizes.size(), static_cast<size_t>(kMaxSize - kMinSize + 1));
  EXPECT_GE(noMove, 20) << "positions where the side has no legal move";
  EXPECT_GE(oneEmpty, 20) << "positions with one empty cell";
  EXPECT_GE(stalling, 50) << "positions with a move that leaves the opponent without a move";
  EXPECT_GE(fullBoard, 100) << "searches that reach a full board";
  EXPECT_GE(deep, 200) << "searches of depth 4 or more";
}

// Moves of equal value and moves that are never eligible, where the choice
// is the first strictly best eligible move in scan order: positions where
// several top-level moves tie, and where the first ones stall.
TEST(FastKernel, ThreadedFullChoosesTheFirstStrictlyBest) {
  int ties = 0, firstIneligible = 0;
  std::vector<Sample> all = DeepSamples();
  for (const Sample& s : Samples()) all.push_back(s);
  for (const Sample& s : all) {
    if (ties >= 150 && firstIneligible >= 30) break;
    if (s.depth < 1 || LegalMoves(s.board, s.colour).size() < 2) continue;
    // The values of the top-level moves, cell by cell.
    std::vector<int32_t> values;
    std::vector<bool> eligible;
    for (auto [x, y] : LegalMoves(s.board, s.colour)) {
      Sample child = s;
      PlaceStone(child.board.data(), s.board.n, s.colour, x, y);
      child.colour = Opponent(s.colour);
      child.depth = s.depth - 1;
      if (GameResult(child.board.data(), s.board.n) != kGameOn) {
        eligible.push_back(true);
        values.push_back(0);
        continue;
      }
      const SearchAnswer reply = Reference(child, false, 0, 0);
      eligible.push_back(reply.x != -1);
      values.push_back(reply.value);
    }
    std::map<int32_t, int> seen;
    for (size_t i = 0; i < values.size(); ++i)
      if (eligible[i]) ++seen[values[i]];
    const bool tie = std::any_of(seen.begin(), seen.end(), [](const auto& v) { return v.second > 1; });
    const bool stallFirst = !eligible[0];
    if (!tie && !stallFirst) continue;
    ties += tie;
    firstIneligible += stallFirst;
    const SearchAnswer reference = Reference(s, false, 0, 0);
    for (int32_t threads : {2, 8}) EXPECT_EQ(Threaded(s, threads), reference) << Describe(s, "threads", 0, 0);
    EXPECT_EQ(Kernel(s, false, 0, 0), reference) << Describe(s, "shortcut", 0, 0);
  }
  EXPECT_GE(ties, 100) << "positions with top-level moves of equal value";
  EXPECT_GE(firstIneligible, 20) << "positions whose first move is not eligible";
}

// A host that watches the leaf counter at every pump and asks the search
// to stop once it has seen it move.
class WatchingHost : public QuietHost {
 public:
  explicit WatchingHost(const int64_t* leaves) : leaves_(leaves) {}
  void Pump() override {
    ++pumps;
    if (*leaves_ < last) decreased = true;
    last = *leaves_;
    // Stopped once the count has moved, or after very many pumps.
    if (last > 1000 || pumps > 2000) stopped = true;
  }
  int pumps = 0;
  int64_t last = 0;
  bool decreased = false;

 private:
  const int64_t* leaves_;
};

TEST(FastKernel, ThreadedFullPumpsAndUnwindsWhenTheProgramCloses) {
  ASSERT_EQ(CountWorkers().live, 0);
  for (int n : {8, 12}) {
    for (int32_t threads : {1, 2, 8}) {
      SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(n) + ", " + std::to_string(threads) +
                   " threads");
      // Searched through, this runs for hours.
      const Sample s{StartBoard(n), kBlack, 16};
      const SubtreeKernel* kernel = FastKernelFor(n);
      int64_t leaves = 1000;
      WatchingHost host(&leaves);
      Pacer pacer(&host);
      const int64_t startedBefore = CountWorkers().started;
      ThreadedFull(*kernel, Question(s), threads, &pacer, &leaves);
      const WorkerCounts after = CountWorkers();
      EXPECT_TRUE(pacer.stopped());
      EXPECT_GT(host.pumps, 0);
      EXPECT_FALSE(host.decreased);
      EXPECT_GT(host.last, 1000) << "the leaves are kept current while the search runs";
      EXPECT_LE(host.pumps, 2001);
      // Workers only where there is more than one thread, and none
      // outlives the call.
      EXPECT_EQ(after.started > startedBefore, threads > 1);
      EXPECT_EQ(after.live, 0);
    }
  }
}
}  // namespace
}  // namespace reversi
