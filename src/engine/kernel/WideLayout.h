// The layouts of the wide boards (9 x 9 to 20 x 20), several 64-bit words
// per colour, and how their constant tables are made: where every cell
// lies in each layout and what the flips of a move read there.
//
// Each colour is kept in four layouts, one for each of the four lines
// through a cell: the lines along y, along x, and along the diagonals
// (1, 1) and (1, -1). In each layout the lines lie one after the other, each
// line's cells in consecutive bits, with one bit that never holds a stone
// before the first line and after every line:
//
//   layout 0, along y: line x holds cells (x, 0) to (x, N - 1), so cell
//     (x, y) is bit 1 + x * (N + 1) + y, and ascending bit order is the scan
//     order (x outer, y inner);
//   layout 1, along x: line y holds cells (0, y) to (N - 1, y);
//   layout 2, the diagonals by y - x, layout 3 those by x + y, each in order
//     of x.
//
// A cell is known to the searches by its bit in layout 0, and the sets of
// cells (the moves, the stones of one colour) are sets of bits of layout 0.
#pragma once

#include <cstdint>

#include "engine/kernel/BitBoard.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

template <int kWords>
struct WordSet {
  uint64_t w[kWords];
};

// Where cell (x, y) of an n x n board lies in layout o: the first cell of
// its line, counted over the cells of the layout's earlier lines (the line's
// bit is this plus the line's number plus 1, for the spare bits), the cell's
// place along the line, the line's length and its number in the layout.
struct LinePlace {
  int start;
  int pos;
  int len;
  int line;
};

constexpr int Distance(int a) { return a < 0 ? -a : a; }

constexpr LinePlace PlaceOf(int n, int o, int x, int y) {
  if (o == 0) return {x * n, y, n, x};
  if (o == 1) return {y * n, x, n, y};
  if (o == 2) {
    // Diagonals by y - x, from -(n - 1) to n - 1.
    const int d = y - x;
    int start = 0;
    for (int e = -(n - 1); e < d; ++e) start += n - Distance(e);
    return {start, x - (d < 0 ? -d : 0), n - Distance(d), d + n - 1};
  }
  // Diagonals by x + y, from 0 to 2n - 2.
  const int s = x + y;
  int start = 0;
  for (int t = 0; t < s; ++t) start += t < n ? t + 1 : 2 * n - 1 - t;
  return {start, x - (s > n - 1 ? s - (n - 1) : 0), s < n ? s + 1 : 2 * n - 1 - s, s};
}

// The bit of cell (x, y) in layout o.
constexpr int BitOf(int n, int o, int x, int y) {
  const LinePlace pl = PlaceOf(n, o, x, y);
  return pl.start + pl.line + 1 + pl.pos;
}

// The board type, which holds the constant tables (BitBoardWide.h).
template <int N>
struct WideBoard;

// The layouts of an N x N board: the sizes, the sets of cells and the
// positions, where a cell lies in each layout, and how the constant tables
// are made (kArea, kWeight, kPrefix, kLines, kCellBits, which are
// WideBoard<N>'s).
template <int N>
struct WideLayout {
  static_assert(N > 8 && N <= kMaxSize, "wider boards only");
  static constexpr int kSize = N;
  static constexpr int kCells = N * N;
  // Words per layout: the cells, a spare bit for each of the up to 2N - 1
  // lines and one more.
  static constexpr int kWords = (kCells + 2 * N + 63) / 64;
  // Bits of layout 0 that a cell may have.
  static constexpr int kBits = kWords * 64;

  using Bits = WordSet<kWords>;

  static bool Test(const Bits& a, int bit) { return (a.w[bit >> 6] >> (bit & 63)) & 1; }
  static void Set(uint64_t* words, int bit) { words[bit >> 6] |= uint64_t{1} << (bit & 63); }
  static constexpr int CellOf(int x, int y) { return 1 + x * (N + 1) + y; }

  // The area: the bits of layout 0 that are cells.
  static constexpr Bits MakeArea() {
    Bits b{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) b.w[CellOf(x, y) >> 6] |= uint64_t{1} << (CellOf(x, y) & 63);
    return b;
  }

  // The weight of each cell at its bit of layout 0.
  static constexpr Array<int32_t, kBits> MakeWeights() {
    Array<int32_t, kBits> w{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) w[CellOf(x, y)] = WeightOf(N, x, y);
    return w;
  }

  // Each line through a cell, from layout 0 to 3, goes up in bit order of
  // layout 0 by these steps: (0, 1), (1, 0), (1, 1), (1, -1).
  static constexpr int kLineStep[4] = {1, N + 1, N + 2, N};

  // The running sums of the weights along every line: for the line that
  // starts at cell count start in layout o, entry PrefixBase(o, start, line)
  // + j is the weight of its first j cells.
  static constexpr int kPrefixPerLayout = kCells + 2 * N - 1;
  static constexpr int PrefixBase(int o, int start, int line) { return o * kPrefixPerLayout + start + line; }
  static constexpr Array<int32_t, 4 * kPrefixPerLayout> MakePrefix() {
    Array<int32_t, 4 * kPrefixPerLayout> t{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y)
        for (int o = 0; o < 4; ++o) {
          const LinePlace pl = PlaceOf(N, o, x, y);
          for (int j = pl.pos + 1; j <= pl.len; ++j)
            t[PrefixBase(o, pl.start, pl.line) + j] += WeightOf(N, x, y);
        }
    return t;
  }

  // A position: the stones of each colour in the four layouts, words
  // w[(2 * o + c) * kWords ...] for layout o, c 0 for the side to move and 1
  // for the other; one word more at the end, so that the 8-byte load of any
  // line stays inside.
  struct Pos {
    uint64_t w[8 * kWords + 1];
    int32_t value;   // the evaluation from black's side, before any full-board term
    int32_t stones;  // stones on the area
  };

  // The four lines through a cell. For line o: the byte of Pos::w from
  // which 8 bytes hold the mover's line in its layout with the spare bits
  // on both sides (the other colour's are kWords words on), the cell's entry
  // in kPrefix, the cell's bit in the layout, and the shifts of those 8
  // bytes that put the next cell up at bit 0 (to the right) and the next
  // cell down at bit 63 (to the left).
  struct CellLines {
    uint16_t byte[4];
    uint16_t prefix[4];
    uint16_t bit[4];
    uint8_t up[4];
    uint8_t down[4];
  };
  static constexpr Array<CellLines, kBits> MakeCellLines() {
    Array<CellLines, kBits> lines{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y)
        for (int o = 0; o < 4; ++o) {
          const LinePlace pl = PlaceOf(N, o, x, y);
          const int spare = pl.start + pl.line;  // the spare bit before the line
          CellLines& c = lines[CellOf(x, y)];
          c.byte[o] = static_cast<uint16_t>(2 * o * kWords * 8 + (spare >> 3));
          c.prefix[o] = static_cast<uint16_t>(PrefixBase(o, pl.start, pl.line) + pl.pos);
          c.bit[o] = static_cast<uint16_t>(spare + 1 + pl.pos);
          // The cell's bit in the 8 bytes: at least 1, past the spare bit.
          const int at = (spare & 7) + 1 + pl.pos;
          c.up[o] = static_cast<uint8_t>(at + 1);
          c.down[o] = static_cast<uint8_t>(64 - at);
        }
    return lines;
  }

  // A cell's bit in each layout o as the word of Pos::w that holds it for
  // the side to move (the other side's is kWords words on) and the mask,
  // from the cells' lines.
  struct CellBits {
    uint64_t mask[4];
    uint16_t word[4];
  };
  static constexpr Array<CellBits, kBits> MakeCellBits(const Array<CellLines, kBits>& lines) {
    Array<CellBits, kBits> bits{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y)
        for (int o = 0; o < 4; ++o) {
          const int bit = lines[CellOf(x, y)].bit[o];
          bits[CellOf(x, y)].mask[o] = uint64_t{1} << (bit & 63);
          bits[CellOf(x, y)].word[o] = static_cast<uint16_t>(2 * o * kWords + (bit >> 6));
        }
    return bits;
  }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
