// One build of the kernels: the 400-byte board is read once at the entry
// into the bitboards of its size, and the whole subtree is searched on
// those. This file is compiled once for every processor, once with the
// population count and once more with AVX2 (see KernelChoice.cpp), each time
// once for every group of board sizes (REVERSI_SIZE_GROUP, BuildInterface.h),
// through a source of its own that the build makes for each. Its code
// lives in the kernel headers' build namespaces and this file's unnamed
// namespace, so the compilations share no function that the linker could
// take from one build for another (a test checks the objects' symbols).
//
// A board whose area holds a byte that is neither a stone nor empty cannot
// be put into bitboards; the game never makes one, but should it come, the
// kernel searches it cell by cell on a copy, with the same result.
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/kernel/BitBoard.h"
#include "engine/kernel/BitBoardWide.h"
#include "engine/kernel/BuildInterface.h"
#include "engine/kernel/FastSearch.h"
#include "engine/kernel/FullShortcut.h"

namespace reversi {
namespace {

// One bit for each of the first eight cells of a column, read as one
// word, that holds c (bit k for cell k): the bytes equal to c found with
// no branch, and their high bits gathered by one multiplication. (Byte k
// of the word is cell k on a little-endian processor, the only kind it
// is used on.)
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
uint64_t CellsHolding(const char* at, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kLow7 = kOnes * 0x7f;
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));  // 0 where c
  const uint64_t marks = (~(((x & kLow7) + kLow7) | x) >> 7) & kOnes;
  return (marks * 0x0102040810204080ULL) >> 56;
}

// The cells of a column of an n x n board that hold c, bit y for cell y.
// A column of more than 8 cells is read 8 at a time, its last word ending
// at its end (over cells read already): the board holds 20 cells a column,
// and the last column's end is the board's.
template <int N>
uint64_t ColumnHolding(const char* column, char c) {
  uint64_t cells = N >= 8 ? CellsHolding(column, c) : CellsHolding(column, c) & ((uint64_t{1} << N) - 1);
  for (int y = 8; y + 8 <= N; y += 8) cells |= CellsHolding(column + y, c) << y;
  if (N > 8 && N % 8 != 0) cells |= CellsHolding(column + N - 8, c) << (N - 8);
  return cells;
}

// The cells of each bit of the weights (2 to 6) of a wide board.
template <class G>
constexpr typename G::Bits WeightPlane(int bit) {
  typename G::Bits plane{};
  for (int x = 0; x < G::kSize; ++x)
    for (int y = 0; y < G::kSize; ++y)
      if ((WeightOf(G::kSize, x, y) >> bit) & 1)
        plane.w[G::CellOf(x, y) >> 6] |= uint64_t{1} << (G::CellOf(x, y) & 63);
  return plane;
}
template <class G>
struct WidePlanes {
  static constexpr typename G::Bits kPlane[3] = {WeightPlane<G>(0), WeightPlane<G>(1), WeightPlane<G>(2)};
};

// The weighted count of a set of stones: what they add for their owner.
template <class G>
int32_t ScoreOf(const typename G::Bits& s) {
  if constexpr (std::is_same_v<typename G::Bits, uint64_t>) {
    return G::Score(s);
  } else {
    const auto& plane = WidePlanes<G>::kPlane;
    int32_t score = 0;
    for (int i = 0; i < G::kWords; ++i)
      score += bits::PopCount(s.w[i] & plane[0].w[i]) + 2 * bits::PopCount(s.w[i] & plane[1].w[i]) +
               4 * bits::PopCount(s.w[i] & plane[2].w[i]);
    return score;
  }
}

// Adds a column's cells (bit y for cell y) to a set: each column's cells
// are consecutive bits of the set from its cell 0.
template <class G>
void AddColumn(typename G::Bits& set, int x, uint64_t cells) {
  if constexpr (std::is_same_v<typename G::Bits, uint64_t>) {
    set |= cells << (x * G::kSize);
  } else {
    const int at = G::CellOf(x, 0);
    set.w[at >> 6] |= cells << (at & 63);
    if ((at & 63) + G::kSize > 64) set.w[(at >> 6) + 1] |= cells >> (64 - (at & 63));
  }
}

// Reads the n x n area for the side `colour`; false when a cell holds
// anything but 'B', 'W' or ' ', or colour is no stone.
//
// From 6 x 6 up the board is read a column at a time, with no branch on a
// cell: a game's cells are as good as random to the processor. A search
// of depth 0 over positions of random games took 64 ns against 74 on
// 6 x 6, 81 against 111 on 8 x 8, and (with the wide layouts made from
// the stones alone, G::Make) 0.65 us against 0.83 on 12 x 12 and 1.43 us
// against 3.4 on 20 x 20; on 4 x 4 and 5 x 5 the reading cell by cell is
// as quick or quicker (37-40 ns against 44 on 4 x 4).
template <class G>
bool Load(const char* board, char colour, typename G::Pos& p) {
  if (colour != kBlack && colour != kWhite) return false;
  constexpr int N = G::kSize;
  typename G::Bits black{}, white{};
  int32_t value = 0, stones = 0;
  if constexpr (kLittleEndian && N >= 6) {
    constexpr uint64_t kColumn = (uint64_t{1} << N) - 1;
    uint64_t known = kColumn;
    for (int x = 0; x < N; ++x) {
      const char* column = board + x * kMaxSize;
      const uint64_t b = ColumnHolding<N>(column, kBlack);
      const uint64_t w = ColumnHolding<N>(column, kWhite);
      known &= b | w | ColumnHolding<N>(column, kEmpty);
      AddColumn<G>(black, x, b);
      AddColumn<G>(white, x, w);
    }
    if (known != kColumn) return false;
    value = ScoreOf<G>(black) - ScoreOf<G>(white);
    stones = static_cast<int32_t>(G::Count(black) + G::Count(white));
  } else {
    for (int x = 0; x < N; ++x) {
      for (int y = 0; y < N; ++y) {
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
  }
  p = colour == kBlack ? G::Make(black, white, value, stones) : G::Make(white, black, value, stones);
  return true;
}

// The answer's cell from a bit index, -1 for none.
template <class G>
SearchAnswer AnswerOf(int32_t value, int cell, int64_t leaves) {
  SearchAnswer a;
  a.value = value;
  a.x = cell < 0 ? -1 : G::CellX(cell);
  a.y = cell < 0 ? -1 : G::CellY(cell);
  a.leaves = leaves;
  return a;
}

template <class G>
class BitKernel final : public SubtreeKernel {
 public:
  SearchAnswer Full(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const override {
    const int64_t leaves = FullCount(q, pacer, nullptr, shown);
    if (pacer && pacer->stopped()) return AnswerOf<G>(StartBest(q.colour), -1, leaves);
    SearchAnswer a = FullValue(q, pacer, nullptr);
    a.leaves = leaves;
    return a;
  }

  SearchAnswer FullEveryLeaf(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const override {
    return Run<bits::Variant::kFull>(q, pacer, shown);
  }

  int64_t FullCount(const SubtreeQuestion& q, Pacer* pacer, SharedSearch* shared,
                    int64_t* shown) const override {
    typename G::Pos p;
    if (!Load(q, p)) return builds::SearchCopy(q, false, pacer, shown).leaves;
    const int64_t start = shown ? *shown : 0;
    int64_t unshown = 0;
    bits::ShortcutRun run = Shortcut(q.cellCount, pacer, shared);
    run.leaves = start;
    run.published = start;
    run.leavesOut = shown ? shown : &unshown;
    bits::CountTree<G>(run, p, q.depth, q.colour == kBlack);
    bits::Publish(run);
    if (shown) *shown = run.leaves;
    return run.leaves - start;
  }

  SearchAnswer FullValue(const SubtreeQuestion& q, Pacer* pacer, SharedSearch* shared) const override {
    typename G::Pos p;
    if (!Load(q, p)) {
      SearchAnswer a = builds::SearchCopy(q, false, pacer, nullptr);
      a.leaves = 0;
      return a;
    }
    bits::ShortcutRun run = Shortcut(q.cellCount, pacer, shared);
    int cell = -1;
    const int32_t value = q.colour == kBlack ? bits::RootValue<G, true>(run, p, q.depth, cell)
                                             : bits::RootValue<G, false>(run, p, q.depth, cell);
    return AnswerOf<G>(value, cell, 0);
  }

  int32_t FullWindow(const SubtreeQuestion& q, int32_t alpha, int32_t beta, Pacer* pacer,
                     SharedSearch* shared) const override {
    typename G::Pos p;
    if (!Load(q, p)) return builds::SearchCopy(q, false, pacer, nullptr).value;
    bits::ShortcutRun run = Shortcut(q.cellCount, pacer, shared);
    return q.colour == kBlack ? bits::WindowValue<G, true>(run, p, q.depth, alpha, beta)
                              : bits::WindowValue<G, false>(run, p, q.depth, alpha, beta);
  }

  SearchAnswer Cut(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const override {
    return Run<bits::Variant::kCut>(q, pacer, shown);
  }

  SearchAnswer CutInterval(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const override {
    typename G::Pos p;
    if (!Load(q, p)) return SubtreeKernel::CutInterval(q, pacer, shown);
    return Run<bits::Variant::kRangeReply>(q, pacer, shown);
  }

  SearchAnswer CutReaching(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown,
                           LineReached* reached) const override {
    // A board that Run cannot load is searched by the copy, which records
    // no level.
    if (reached) reached->levels = 0;
    return Run<bits::Variant::kLine>(q, pacer, shown, nullptr, false, reached);
  }

  SearchAnswer CutBoth(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown, std::vector<CutStep>* steps,
                       bool takeUp) const override {
    typename G::Pos p;
    if (!Load(q, p)) return SubtreeKernel::CutBoth(q, pacer, shown, steps, takeUp);
    return Run<bits::Variant::kRangeBoth>(q, pacer, shown, steps, takeUp);
  }

 private:
  // Reads the question's board for its side; false when it is no board of
  // this kernel's size or cannot be put into bitboards.
  static bool Load(const SubtreeQuestion& q, typename G::Pos& p) {
    return q.n == G::kSize && reversi::Load<G>(q.board, q.colour, p);
  }

  static bits::ShortcutRun Shortcut(int32_t cellCount, Pacer* pacer, SharedSearch* shared) {
    bits::ShortcutRun run;
    run.pacer = pacer;
    run.shared = shared;
    run.search = shared ? shared->search : NewSearchNumber();
    run.cellCount = cellCount;
    return run;
  }

  // The one search in the variant kV (kFull, kCut, kRangeReply or
  // kRangeBoth, the last two with the range of childBound measured, the
  // last with that of cutBound too, and its steps when asked; or kLine,
  // recording in reached where it was if it is made to unwind).
  template <bits::Variant kV>
  static SearchAnswer Run(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown,
                          std::vector<CutStep>* steps = nullptr, bool takeUp = false,
                          LineReached* reached = nullptr) {
    typename G::Pos p;
    if (!Load(q, p)) return builds::SearchCopy(q, bits::Cuts(kV), pacer, shown);
    const int64_t start = shown ? *shown : 0;
    int64_t unshown = 0;
    bits::SearchRun run;
    run.leaves = start;
    run.leavesOut = shown ? shown : &unshown;
    run.pacer = pacer;
    run.cellCount = q.cellCount;
    run.reached = reached;
    run.lineDepth = q.depth;
    bits::BoundRange range;
    run.range = &range;
    bits::BoundRange ownRange;
    run.ownRange = &ownRange;
    // One step for each move of the first invocation at most.
    ScanStep rootSteps[kV == bits::Variant::kRangeBoth ? G::kCells : 1];
    if (steps) run.steps = rootSteps;
    if (steps && takeUp && !steps->empty()) {
      const SearchAnswer& last = steps->back().answer;
      run.resumeFrom = static_cast<int32_t>(steps->size());
      run.resumeBest = last.value;
      run.resumeCell = last.x < 0 ? -1 : G::CellOf(last.x, last.y);
      run.resumeLeaves = last.leaves;
    }
    int cell = -1;
    const int32_t value =
        q.colour == kBlack ? bits::SearchNode<G, kV, true>(run, p, q.depth, cell, q.cutBound, q.childBound)
                           : bits::SearchNode<G, kV, false>(run, p, q.depth, cell, q.cutBound, q.childBound);
    if (shown) *shown = run.leaves;
    SearchAnswer a = AnswerOf<G>(value, cell, run.leaves - start);
    a.lo = range.lo;
    a.hi = range.hi;
    a.cutLo = ownRange.lo;
    a.cutHi = ownRange.hi;
    // No step when the first invocation's moves are leaves (or it has
    // none): the answer alone, over the range its tests recorded.
    if (steps) StoreSteps(rootSteps, run.stepCount, start, a, run.resumed, run.stopped, *steps);
    return a;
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
