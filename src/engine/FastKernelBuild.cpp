// One build of the kernels: the 400-byte board is read once at the entry
// into the bitboards of its size, and the whole subtree is searched on
// those. This file is compiled once for every processor, once with the
// population count and once more with AVX2 (see FastKernel.cpp), each time
// once for every group of board sizes (REVERSI_SIZE_GROUP, KernelBuilds.h),
// through a source of its own that the build makes for each. Its code
// lives in the kernel headers' build namespaces and this file's unnamed
// namespace, so the compilations share no function that the linker could
// take from one build for another (a test checks the objects' symbols).
//
// A board whose area holds a byte that is neither a stone nor empty cannot
// be put into bitboards; the game never makes one, but should it come, the
// kernel searches it cell by cell on a copy, with the same result.
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/BitBoard.h"
#include "engine/BitBoardWide.h"
#include "engine/FastSearch.h"
#include "engine/FullShortcut.h"
#include "engine/KernelBuilds.h"

namespace reversi {
namespace {

// Reads the n x n area for the side `colour`; false when a cell holds
// anything but 'B', 'W' or ' ', or colour is no stone.
template <class G>
bool Load(const char* board, char colour, typename G::Pos& p) {
  if (colour != kBlack && colour != kWhite) return false;
  typename G::Bits black{}, white{};
  int32_t value = 0, stones = 0;
  for (int x = 0; x < G::kSize; ++x) {
    for (int y = 0; y < G::kSize; ++y) {
      const char c = board[x * kMaxSize + y];
      if (c == kBlack) {
        G::Add(black, x, y);
        value += G::WeightAt(x, y);
        ++stones;
      } else if (c == kWhite) {
        G::Add(white, x, y);
        value -= G::WeightAt(x, y);
        ++stones;
      } else if (c != kEmpty) {
        return false;
      }
    }
  }
  p = colour == kBlack ? G::Make(black, white, value, stones) : G::Make(white, black, value, stones);
  return true;
}

template <class G>
class BitKernel final : public SubtreeKernel {
 public:
  int32_t Full(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour, int32_t& bestX,
               int32_t& bestY, int64_t& leaves, Pacer* pacer) const override {
    bestX = bestY = -1;
    FullCount(board, n, cellCount, depth, colour, leaves, pacer, nullptr);
    if (pacer && pacer->stopped()) return StartBest(colour);
    return FullValue(board, n, cellCount, depth, colour, bestX, bestY, pacer, nullptr);
  }

  int32_t FullEveryLeaf(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour,
                        int32_t& bestX, int32_t& bestY, int64_t& leaves, Pacer* pacer) const override {
    return Run<false>(board, n, cellCount, depth, colour, bestX, bestY, 0, 0, leaves, pacer);
  }

  void FullCount(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour, int64_t& leaves,
                 Pacer* pacer, SharedSearch* shared) const override {
    typename G::Pos p;
    if (n != G::kSize || !Load<G>(board, colour, p)) {
      int32_t x, y;
      builds::SearchCopy(board, n, cellCount, depth, colour, x, y, false, 0, 0, leaves, pacer);
      return;
    }
    bits::ShortcutRun run = Shortcut(cellCount, pacer, shared);
    run.leaves = leaves;
    run.published = leaves;
    run.leavesOut = &leaves;
    bits::CountTree<G>(run, p, depth, colour == kBlack);
    bits::Publish(run);
    leaves = run.leaves;
  }

  int32_t FullValue(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour,
                    int32_t& bestX, int32_t& bestY, Pacer* pacer, SharedSearch* shared) const override {
    typename G::Pos p;
    if (n != G::kSize || !Load<G>(board, colour, p)) {
      int64_t leaves = 0;
      return builds::SearchCopy(board, n, cellCount, depth, colour, bestX, bestY, false, 0, 0, leaves, pacer);
    }
    bits::ShortcutRun run = Shortcut(cellCount, pacer, shared);
    int cell = -1;
    const int32_t value = colour == kBlack ? bits::RootValue<G, true>(run, p, depth, cell)
                                           : bits::RootValue<G, false>(run, p, depth, cell);
    bestX = cell < 0 ? -1 : G::CellX(cell);
    bestY = cell < 0 ? -1 : G::CellY(cell);
    return value;
  }

  int32_t FullWindow(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour,
                     int32_t alpha, int32_t beta, Pacer* pacer, SharedSearch* shared) const override {
    typename G::Pos p;
    if (n != G::kSize || !Load<G>(board, colour, p)) {
      int32_t x, y;
      int64_t leaves = 0;
      return builds::SearchCopy(board, n, cellCount, depth, colour, x, y, false, 0, 0, leaves, pacer);
    }
    bits::ShortcutRun run = Shortcut(cellCount, pacer, shared);
    return colour == kBlack ? bits::WindowValue<G, true>(run, p, depth, alpha, beta)
                            : bits::WindowValue<G, false>(run, p, depth, alpha, beta);
  }

  int32_t Cut(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour, int32_t& bestX,
              int32_t& bestY, int32_t cutBound, int32_t childBound, int64_t& leaves,
              Pacer* pacer) const override {
    return Run<true>(board, n, cellCount, depth, colour, bestX, bestY, cutBound, childBound, leaves, pacer);
  }

  int32_t CutInterval(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour,
                      int32_t& bestX, int32_t& bestY, int32_t cutBound, int32_t childBound, int64_t& leaves,
                      int32_t& lo, int32_t& hi, Pacer* pacer) const override {
    typename G::Pos p;
    if (n != G::kSize || !Load<G>(board, colour, p))
      return SubtreeKernel::CutInterval(board, n, cellCount, depth, colour, bestX, bestY, cutBound,
                                        childBound, leaves, lo, hi, pacer);
    bits::SearchRun run;
    run.leaves = leaves;
    run.leavesOut = &leaves;
    run.pacer = pacer;
    run.cellCount = cellCount;
    bits::BoundRange range;
    run.range = &range;
    int cell = -1;
    constexpr bits::Variant kV = bits::Variant::kRangeReply;
    const int32_t value = colour == kBlack
                              ? bits::SearchNode<G, kV, true>(run, p, depth, cell, cutBound, childBound)
                              : bits::SearchNode<G, kV, false>(run, p, depth, cell, cutBound, childBound);
    leaves = run.leaves;
    lo = range.lo;
    hi = range.hi;
    bestX = cell < 0 ? -1 : G::CellX(cell);
    bestY = cell < 0 ? -1 : G::CellY(cell);
    return value;
  }

 private:
  static bits::ShortcutRun Shortcut(int32_t cellCount, Pacer* pacer, SharedSearch* shared) {
    bits::ShortcutRun run;
    run.pacer = pacer;
    run.shared = shared;
    run.search = shared ? shared->search : NewSearchNumber();
    run.cellCount = cellCount;
    return run;
  }

  template <bool kCut>
  static int32_t Run(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour,
                     int32_t& bestX, int32_t& bestY, int32_t cutBound, int32_t childBound, int64_t& leaves,
                     Pacer* pacer) {
    typename G::Pos p;
    if (n != G::kSize || !Load<G>(board, colour, p))
      return builds::SearchCopy(board, n, cellCount, depth, colour, bestX, bestY, kCut, cutBound, childBound,
                                leaves, pacer);
    bits::SearchRun run;
    run.leaves = leaves;
    run.leavesOut = &leaves;
    run.pacer = pacer;
    run.cellCount = cellCount;
    int cell = -1;
    constexpr bits::Variant kV = kCut ? bits::Variant::kCut : bits::Variant::kFull;
    const int32_t value = colour == kBlack
                              ? bits::SearchNode<G, kV, true>(run, p, depth, cell, cutBound, childBound)
                              : bits::SearchNode<G, kV, false>(run, p, depth, cell, cutBound, childBound);
    leaves = run.leaves;
    bestX = cell < 0 ? -1 : G::CellX(cell);
    bestY = cell < 0 ? -1 : G::CellY(cell);
    return value;
  }
};

template <int N>
using BoardFor =
    std::conditional_t<(N <= 8), bits::SmallBoard<(N <= 8 ? N : 8)>, bits::WideBoard<(N > 8 ? N : 9)>>;

#if !defined(REVERSI_SIZE_GROUP)
#error "REVERSI_SIZE_GROUP names the group of board sizes to compile"
#endif
constexpr int kGroup = REVERSI_SIZE_GROUP;
static_assert(kGroup >= 0 && kGroup < builds::kSizeGroups);
constexpr int32_t kFirst = builds::kSizeGroupFirst[kGroup];

template <int... kSizes>
const SubtreeKernel* KernelFor(int32_t n, std::integer_sequence<int, kSizes...>) {
  static const std::tuple<BitKernel<BoardFor<kFirst + kSizes>>...> kernels{};
  const SubtreeKernel* const table[] = {&std::get<kSizes>(kernels)...};
  return table[n - kFirst];
}

}  // namespace

template <>
#if defined(__AVX2__)
const SubtreeKernel* builds::Avx2Kernels<kGroup>::For(int32_t n) {
#elif defined(__POPCNT__)
const SubtreeKernel* builds::PopcntKernels<kGroup>::For(int32_t n) {
#else
const SubtreeKernel* builds::BaselineKernels<kGroup>::For(int32_t n) {
#endif
  return KernelFor(n, std::make_integer_sequence<int, builds::SizeGroupLast(kGroup) - kFirst + 1>{});
}

}  // namespace reversi
