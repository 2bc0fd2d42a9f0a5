// One build of the kernels: the 400-byte board is read once at the entry
// into the bitboards of its size, and the whole subtree is searched on
// those. This file is compiled once for every processor, once with the
// population count and once more with AVX2 (see FastKernel.cpp). Its code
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
    return Run<false>(board, n, cellCount, depth, colour, bestX, bestY, 0, 0, leaves, pacer);
  }

  int32_t Cut(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour, int32_t& bestX,
              int32_t& bestY, int32_t cutBound, int32_t childBound, int64_t& leaves,
              Pacer* pacer) const override {
    return Run<true>(board, n, cellCount, depth, colour, bestX, bestY, cutBound, childBound, leaves, pacer);
  }

 private:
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
    const int32_t value = colour == kBlack
                              ? bits::SearchNode<G, kCut, true>(run, p, depth, cell, cutBound, childBound)
                              : bits::SearchNode<G, kCut, false>(run, p, depth, cell, cutBound, childBound);
    leaves = run.leaves;
    bestX = cell < 0 ? -1 : G::CellX(cell);
    bestY = cell < 0 ? -1 : G::CellY(cell);
    return value;
  }
};

template <int N>
using BoardFor =
    std::conditional_t<(N <= 8), bits::SmallBoard<(N <= 8 ? N : 8)>, bits::WideBoard<(N > 8 ? N : 9)>>;

template <int... kSizes>
const SubtreeKernel* KernelFor(int32_t n, std::integer_sequence<int, kSizes...>) {
  static const std::tuple<BitKernel<BoardFor<kMinSize + kSizes>>...> kernels{};
  const SubtreeKernel* const table[] = {&std::get<kSizes>(kernels)...};
  return table[n - kMinSize];
}

}  // namespace

#if defined(__AVX2__)
const SubtreeKernel* builds::Avx2KernelFor(int32_t n) {
#elif defined(__POPCNT__)
const SubtreeKernel* builds::PopcntKernelFor(int32_t n) {
#else
const SubtreeKernel* builds::BaselineKernelFor(int32_t n) {
#endif
  return KernelFor(n, std::make_integer_sequence<int, kMaxSize - kMinSize + 1>{});
}

}  // namespace reversi
