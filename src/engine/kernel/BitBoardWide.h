// Several 64-bit words per colour for boards of 9 x 9 to 20 x 20: the board
// type of the kernels' searches on the wide boards, WideBoard<N>, made of
// parts, each in a header of its own:
//
//   WideLayout.h  WideLayout<N>: the four layouts of a colour, the sizes,
//                 the sets of cells (layout 0), the position, and how the
//                 constant tables are made (the area, the weights, the
//                 running sums of weights along the lines, where each
//                 cell's lines lie);
//   WideMoves.h   WideMoves<N>: the legal moves of a position, for all
//                 cells at once, by shifting whole sets;
//   WideFlips.h   WideFlips<N>: the flips of one move, line by line, its
//                 gain and the position after it.
//
// WideBoard<N> puts the parts together under the one name the searches
// know (G), and adds what is the position's and the sets' own: the position
// made from the sets of the two colours and read back as them, the cells
// that can be moves, and the walks and counts over sets of cells.
//
// It also holds the constant tables, which the parts read as
// WideBoard<N>::kLines and so on: GCC orders some of its choices by the
// names of the symbols that an instruction reads, so that the same tables
// under another class's name gave the searches other instructions (other
// stack slots). Under the board's name the kernels compile to the
// instructions they had before the board was cut into parts.
#pragma once

#include <cstdint>

#include "engine/kernel/BitBoard.h"
#include "engine/kernel/WideFlips.h"
#include "engine/kernel/WideLayout.h"
#include "engine/kernel/WideMoves.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

template <int N>
struct WideBoard : WideMoves<N>, WideFlips<N> {
  using Layout = WideLayout<N>;
  using Layout::CellOf;
  using Layout::kWords;
  using Layout::Set;
  using Layout::Test;
  using typename Layout::Bits;
  using typename Layout::Pos;
  using WideMoves<N>::Moves;

  // The constant tables, made by the layout (WideLayout.h).
  static constexpr Bits kArea = Layout::MakeArea();
  static constexpr Array<int32_t, Layout::kBits> kWeight = Layout::MakeWeights();
  static constexpr Array<int32_t, 4 * Layout::kPrefixPerLayout> kPrefix = Layout::MakePrefix();
  static constexpr Array<typename Layout::CellLines, Layout::kBits> kLines = Layout::MakeCellLines();
  static constexpr Array<typename Layout::CellBits, Layout::kBits> kCellBits = Layout::MakeCellBits(kLines);

  // The position of the side to move me and the other opp, and the sets of
  // the two colours back from a position. Layout 0 is the sets themselves;
  // into the others the stones are walked bit by bit, not tested cell by
  // cell: a game's cells are as good as random to the processor.
  static Pos Make(const Bits& me, const Bits& opp, int32_t value, int32_t stones) {
    Pos p{};
    for (int i = 0; i < kWords; ++i) {
      p.w[i] = me.w[i];
      p.w[kWords + i] = opp.w[i];
    }
    for (int c = 0; c < 2; ++c)
      for (Cursor it(c == 0 ? me : opp); it.More(); it.Advance())
        for (int o = 1; o < 4; ++o) Set(p.w + (2 * o + c) * kWords, kLines[it.Cell()].bit[o]);
    p.value = value;
    p.stones = stones;
    return p;
  }
  static Bits Mine(const Pos& p) {
    Bits b;
    for (int i = 0; i < kWords; ++i) b.w[i] = p.w[i];
    return b;
  }
  static Bits Theirs(const Pos& p) {
    Bits b;
    for (int i = 0; i < kWords; ++i) b.w[i] = p.w[kWords + i];
    return b;
  }
  static Bits Moves(const Pos& p) { return Moves(Mine(p), Theirs(p)); }

  // Word i of the empty cells next to an opponent stone: the only cells
  // that can be moves. A step between cells is at most N + 2 < 64 bits, so
  // the words beside i are all it reads.
  REVERSI_HOT static uint64_t NearTheirs(const Pos& p, int i) {
    const uint64_t* theirs = p.w + kWords;
    const uint64_t below = i > 0 ? theirs[i - 1] : 0;
    const uint64_t here = theirs[i];
    const uint64_t above = i + 1 < kWords ? theirs[i + 1] : 0;
    uint64_t near = 0;
    for (const int s : {1, N, N + 1, N + 2})
      near |= (here << s) | (below >> (64 - s)) | (here >> s) | (above << (64 - s));
    return near & kArea.w[i] & ~(p.w[i] | here);
  }

  // Walks and counts over sets of cells. The cells of a set after cell in
  // scan order.
  REVERSI_HOT static Bits After(const Bits& set, int cell) {
    Bits rest;
    const int word = cell >> 6;
    for (int i = 0; i < kWords; ++i) rest.w[i] = i < word ? 0 : set.w[i];
    rest.w[word] &= ~((uint64_t{2} << (cell & 63)) - 1);
    return rest;
  }

  // The cells of a set in ascending order.
  struct Cursor {
    explicit Cursor(const Bits& cells) : set(cells), rest(cells.w[0]) { Skip(); }
    bool More() const { return word < kWords; }
    int Cell() const { return word * 64 + LowestCell(rest); }
    void Advance() {
      rest &= rest - 1;
      Skip();
    }
    void Skip() {
      while (rest == 0 && ++word < kWords) rest = set.w[word];
    }
    Bits set;
    int word = 0;
    uint64_t rest;
  };

  static int64_t Count(const Bits& set) {
    int64_t count = 0;
    for (int i = 0; i < kWords; ++i) count += PopCount(set.w[i]);
    return count;
  }
  static void Add(Bits& set, int x, int y) { Set(set.w, CellOf(x, y)); }
  // Test seam: for the tests only, which check the sets against the rules.
  static bool Has(const Bits& set, int x, int y) { return Test(set, CellOf(x, y)); }
  static int CellX(int cell) { return (cell - 1) / (N + 1); }
  static int CellY(int cell) { return (cell - 1) % (N + 1); }
  static int32_t WeightAt(int x, int y) { return kWeight[CellOf(x, y)]; }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
