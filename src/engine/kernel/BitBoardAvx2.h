// The line operations of the one-word board for processors with AVX2: a
// colour is one word, the board as it stands, with no turned copy. The four
// lines of a cell going up in bit order go through one 256-bit value, the
// four going down through another, each lane shifting by its own step, and
// so do the legal moves. Keeping no turned board saves turning the stones of
// every move made and of every gain (5% to 8% fewer instructions per leaf
// of the cut search on 6 x 6 and 8 x 8). Included by BitBoard.h in the AVX2
// build only.
#pragma once

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

// Four lanes, one per direction of line.
typedef uint64_t Quad __attribute__((vector_size(32)));

// The union of the two halves.
REVERSI_HOT Lanes Fold(Quad q) {
  const __m256i v = reinterpret_cast<__m256i>(q);
  return reinterpret_cast<Lanes>(_mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

template <int N>
struct SmallBoardLines : SmallBoardTables<N> {
  using Base = SmallBoardTables<N>;
  using Base::kArea;
  using Base::kCells;
  using Base::kInnerX;
  using Base::kInnerXY;
  using Base::kInnerY;
  using Base::kWeight;
  using Base::Score;
  using Base::Turn;

  // A position: each colour one word, the board as it stands.
  struct Pos {
    uint64_t me;  // the side to move
    uint64_t opp;
    int32_t value;   // the evaluation from black's side, before any full-board term
    int32_t stones;  // stones on the area
  };

  static Pos Make(uint64_t me, uint64_t opp, int32_t value, int32_t stones) {
    return Pos{me, opp, value, stones};
  }
  static uint64_t Mine(const Pos& p) { return p.me; }
  static uint64_t Theirs(const Pos& p) { return p.opp; }

  // A cell's four lines going up in bit order, their first cells less one,
  // and the same four lines going down, one 256-bit row each, and its
  // weight, so that a move reads one block from one base address. (With
  // the weight in a table of its own, the cut search kept that table's
  // address on the stack in one of its two colours and loaded it before
  // every weight, which lengthened the path from a move to its gain.)
  struct CellLines {
    Array<uint64_t, 4> up;
    Array<uint64_t, 4> upStartLess1;
    Array<uint64_t, 4> down;
    int32_t weight;
    int32_t unused[7];  // the block a power of two
  };
  static constexpr Array<CellLines, 64> MakeCellLines() {
    constexpr Array<Array<uint64_t, 4>, 64> rays = MakeRays(N);
    Array<CellLines, 64> lines{};
    for (int c = 0; c < kCells; ++c)
      for (int d = 0; d < 4; ++d) {
        const uint64_t up = rays[c][d];
        lines[c].up[d] = up;
        lines[c].upStartLess1[d] = (up & (0 - up)) - 1;
        // The line going down from the cell is the one going up from the
        // turned cell, turned back.
        lines[c].down[d] = Turn(rays[kCells - 1 - c][d]);
      }
    for (int c = 0; c < kCells; ++c) lines[c].weight = kWeight[c];
    return lines;
  }
  alignas(64) static constexpr Array<CellLines, 64> kCellLines = MakeCellLines();

  // Every legal move of the side to move: the four directions in one
  // 256-bit value, each lane shifted by its own step, up in bit order by
  // shifts to the left, down by shifts to the right. The runs grow from the
  // mover's stones one cell, then two at a time through pairs of opponent
  // stones, until they cover the longest run of the board, N - 2 stones.
  REVERSI_HOT static uint64_t Moves(const Pos& p) {
    const uint64_t mine = p.me, theirs = p.opp;
    const Quad me = {mine, mine, mine, mine};
    const Quad step = {1, N, N + 1, N - 1};
    const Quad run = Quad{theirs, theirs, theirs, theirs} & Quad{kInnerY, kInnerX, kInnerXY, kInnerXY};
    Quad up = (me << step) & run;
    Quad down = (me >> step) & run;
    up |= (up << step) & run;
    down |= (down >> step) & run;
    const Quad pairsUp = run & (run << step);
    const Quad pairsDown = run & (run >> step);
    for (int covered = 2; covered < N - 2; covered += 2) {
      up |= (up << (step + step)) & pairsUp;
      down |= (down >> (step + step)) & pairsDown;
    }
    const Lanes moves = Fold((up << step) | (down >> step));
    return (moves[0] | moves[1]) & kArea & ~(mine | theirs);
  }

  // The stones that a move at cell turns, on the board as it stands, the
  // four lines going up in one 256-bit value and the four going down in
  // another.
  //
  // Going up, along each line the lowest cell that is not the opponent's
  // closes the run when it is the mover's. open is the line's cells that
  // are not the opponent's. Every other bit set, plus the line's first
  // cell, carries through the run of opponent stones and stops at the
  // first open cell, which alone is then set in the sum and in open; that
  // sum, ~open + start, is (start - 1) - open. The cells below the closing
  // stone are turned when that cell is the mover's; when it is not, below
  // is all ones, the only case with the top bit set, and adding that bit
  // back makes it zero.
  //
  // Going down, the nearest open cell is the highest: open spread down the
  // line by its step, 1, 2 and then 4 cells at a time, covers every open
  // cell below the highest, and what it leaves of open is that cell. When
  // it is the mover's, the line's cells above it, -(it << 1), are turned.
  // Everything is plain lane arithmetic, with no comparison.
  REVERSI_HOT static uint64_t Flips(const Pos& p, int cell) {
    const CellLines& lines = kCellLines[cell];
    const Quad opp = {p.opp, p.opp, p.opp, p.opp};
    const Quad me = {p.me, p.me, p.me, p.me};
    const Quad step = {1, N, N + 1, N - 1};
    const Quad up = *reinterpret_cast<const Quad*>(&lines.up);
    const Quad openUp = up & ~opp;
    const Quad first = (*reinterpret_cast<const Quad*>(&lines.upStartLess1) - openUp) & openUp;
    const Quad below = (first & me) - 1;
    Quad flips = (below + (below >> 63)) & up;
    const Quad down = *reinterpret_cast<const Quad*>(&lines.down);
    const Quad openDown = down & ~opp;
    // A line going down has at most N - 1 cells: the spread must reach
    // N - 3 cells, so that what it leaves, shifted one step more, covers
    // every open cell but the highest.
    Quad spread = openDown | (openDown >> step);
    if constexpr (N > 4) spread |= spread >> (step + step);
    if constexpr (N > 6) spread |= spread >> (step + step + step + step);
    const Quad closing = openDown & ~(spread >> step) & me;
    flips |= down & (Quad{0, 0, 0, 0} - (closing << 1));
    const Lanes two = Fold(flips);
    return two[0] | two[1];
  }

  // What the move at cell adds to the mover's side of the evaluation.
  REVERSI_HOT static int32_t Gain(const Pos& p, int cell) {
    return kCellLines[cell].weight + 2 * Score(Flips(p, cell));
  }

  // The position after the move, the opponent to move; returns the gain.
  REVERSI_HOT static int32_t Play(const Pos& p, int cell, Pos& child) {
    const uint64_t flips = Flips(p, cell);
    child.me = p.opp & ~flips;
    child.opp = p.me | flips | uint64_t{1} << cell;
    return kCellLines[cell].weight + 2 * Score(flips);
  }

  // Stones of the mover after the move at cell.
  static int32_t MoverStonesAfter(const Pos& p, int cell) {
    return PopCount(p.me) + 1 + PopCount(Flips(p, cell));
  }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
