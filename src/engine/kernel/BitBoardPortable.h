// The line operations of the one-word board for every processor: the four
// directions that go down in bit order are handled as upward ones on the
// board turned half a turn, so that the two lanes of a 128-bit vector (SSE2,
// which every x86-64 processor has) do both halves with the same
// instructions. Included by BitBoard.h in every build without AVX2.
#pragma once

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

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

  // For each cell the lines going up in bit order, each paired with the
  // same line of the turned cell: pair d is {ray d of cell, ray d of the
  // turned cell}, so the second lane, read on the turned board, follows
  // the cell's lines going down.
  static constexpr Array<Array<Pair, 4>, 64> MakeRayPairs() {
    constexpr Array<Array<uint64_t, 4>, 64> rays = MakeRays(N);
    Array<Array<Pair, 4>, 64> pairs{};
    for (int c = 0; c < kCells; ++c)
      for (int d = 0; d < 4; ++d) pairs[c][d] = Pair{rays[c][d], rays[kCells - 1 - c][d]};
    return pairs;
  }
  alignas(32) static constexpr Array<Array<Pair, 4>, 64> kRayPairs = MakeRayPairs();

  // A cell's four pairs of lines, and beside each pair its first cells less
  // one, all in one table so that a move reads one block.
  struct CellLines {
    Array<Pair, 4> ray;
    Array<Pair, 4> startLess1;
  };
  static constexpr Array<CellLines, 64> MakeCellLines() {
    Array<CellLines, 64> lines{};
    for (int c = 0; c < 64; ++c)
      for (int d = 0; d < 4; ++d) {
        const uint64_t a = kRayPairs[c][d].a, b = kRayPairs[c][d].b;
        lines[c].ray[d] = kRayPairs[c][d];
        lines[c].startLess1[d] = Pair{(a & (0 - a)) - 1, (b & (0 - b)) - 1};
      }
    return lines;
  }
  alignas(64) static constexpr Array<CellLines, 64> kLines = MakeCellLines();

  // Each cell as a set on both boards: {the cell, the turned cell}.
  static constexpr Array<Pair, 64> MakeStones() {
    Array<Pair, 64> stones{};
    for (int c = 0; c < kCells; ++c) stones[c] = Pair{uint64_t{1} << c, uint64_t{1} << (kCells - 1 - c)};
    return stones;
  }
  alignas(32) static constexpr Array<Pair, 64> kStone = MakeStones();

  // A position: each colour as a pair of lanes, {the stones, the stones on
  // the turned board}.
  struct Pos {
    Lanes me;  // the side to move
    Lanes opp;
    int32_t value;   // the evaluation from black's side, before any full-board term
    int32_t stones;  // stones on the area
  };

  static Lanes BothWays(uint64_t b) { return Lanes{b, Turn(b)}; }

  static Pos Make(uint64_t me, uint64_t opp, int32_t value, int32_t stones) {
    return Pos{BothWays(me), BothWays(opp), value, stones};
  }
  static uint64_t Mine(const Pos& p) { return p.me[0]; }
  static uint64_t Theirs(const Pos& p) { return p.opp[0]; }

  // {Turn(v[1]), Turn(v[0])}: the 128 bits in the opposite order, then each
  // lane moved down to the area. With SSE2 the order of the 16-bit words is
  // reversed by shuffles and the bits within them by shifts and masks, both
  // lanes at once.
  REVERSI_HOT static Lanes TurnBoth(Lanes v) {
#if defined(__SSE2__)
    typedef uint16_t Words __attribute__((vector_size(16)));
    __m128i x = reinterpret_cast<__m128i>(v);
    x = _mm_shuffle_epi32(x, 0x1B);
    x = _mm_shufflelo_epi16(x, 0xB1);
    x = _mm_shufflehi_epi16(x, 0xB1);
    Words w = reinterpret_cast<Words>(x);
    w = (w << 8) | (w >> 8);
    v = reinterpret_cast<Lanes>(w);
    const Lanes m4 = {0x0F0F0F0F0F0F0F0FULL, 0x0F0F0F0F0F0F0F0FULL};
    const Lanes m2 = {0x3333333333333333ULL, 0x3333333333333333ULL};
    const Lanes m1 = {0x5555555555555555ULL, 0x5555555555555555ULL};
    v = ((v >> 4) & m4) | ((v & m4) << 4);
    v = ((v >> 2) & m2) | ((v & m2) << 2);
    v = ((v >> 1) & m1) | ((v & m1) << 1);
    return v >> (64 - kCells);
#else
    return Lanes{Turn(v[1]), Turn(v[0])};
#endif
  }

  // Adds to moves the empty cells that close a run of opponent stones
  // against a stone of the mover's along one line direction, on both boards
  // at once. The runs grow from the mover's stones one cell, then two at a
  // time through pairs of opponent stones, until they cover the longest run
  // of the board, N - 2 stones.
  template <int kShift>
  REVERSI_HOT static void MovesAlong(const Lanes& me, const Lanes& run, const Lanes& empty, Lanes& moves) {
    Lanes t = (me << kShift) & run;
    t |= (t << kShift) & run;
    const Lanes pairs = run & (run << kShift);
    for (int covered = 2; covered < N - 2; covered += 2) t |= (t << (2 * kShift)) & pairs;
    moves |= (t << kShift) & empty;
  }

  // Every legal move of the side to move: the four directions going up in
  // bit order on the board as it stands, the other four on the turned board.
  REVERSI_HOT static uint64_t Moves(const Pos& p) {
    const Lanes empty = kArea & ~(p.me | p.opp);
    Lanes moves = {0, 0};
    MovesAlong<1>(p.me, p.opp & kInnerY, empty, moves);
    MovesAlong<N>(p.me, p.opp & kInnerX, empty, moves);
    MovesAlong<N + 1>(p.me, p.opp & kInnerXY, empty, moves);
    MovesAlong<N - 1>(p.me, p.opp & kInnerXY, empty, moves);
    return moves[0] | Turn(moves[1]);
  }

  // The stones that a move at cell turns: lane 0 along the lines going up,
  // lane 1 along the lines going down, on the turned board. Along each line
  // the lowest cell that is not the opponent's closes the run when it is
  // the mover's. Everything here is plain lane arithmetic, with no
  // comparison, so that both lanes go through the vector unit together.
  //
  // For one line: open is its cells that are not the opponent's. Every
  // other bit set, plus the line's first cell, carries through the run of
  // opponent stones and stops at the first open cell, which alone is then
  // set in the sum and in open; that sum, ~open + start, is
  // (start - 1) - open. The cells below the closing stone are turned when
  // that cell is the mover's; when it is not, below is all ones, the only
  // case with the top bit set, and adding that bit back makes it zero.
  REVERSI_HOT static Lanes FlipLanes(const Pos& p, int cell) {
    const CellLines& lines = kLines[cell];
    Lanes flips = {0, 0};
    for (int d = 0; d < 4; ++d) {
      const Lanes ray = Lanes{lines.ray[d].a, lines.ray[d].b};
      const Lanes open = ray & ~p.opp;
      const Lanes first = (Lanes{lines.startLess1[d].a, lines.startLess1[d].b} - open) & open;
      const Lanes below = (first & p.me) - 1;
      flips |= (below + (below >> 63)) & ray;
    }
    return flips;
  }

  // What the move at cell adds to the mover's side of the evaluation.
  REVERSI_HOT static int32_t Gain(const Pos& p, int cell) {
    const Lanes flips = FlipLanes(p, cell);
    return kWeight[cell] + 2 * (Score(flips[0]) + Score(flips[1]));
  }

  // The position after the move, the opponent to move; returns the gain.
  REVERSI_HOT static int32_t Play(const Pos& p, int cell, Pos& child) {
    const Lanes lanes = FlipLanes(p, cell);
    const Lanes flips = lanes | TurnBoth(lanes);
    const Lanes stone = Lanes{kStone[cell].a, kStone[cell].b};
    child.me = p.opp & ~flips;
    child.opp = p.me | flips | stone;
    return kWeight[cell] + 2 * Score(flips[0]);
  }

  // Stones of the mover after the move at cell.
  static int32_t MoverStonesAfter(const Pos& p, int cell) {
    const Lanes flips = FlipLanes(p, cell);
    return PopCount(p.me[0]) + 1 + PopCount(flips[0]) + PopCount(flips[1]);
  }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
