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
  using Base::kLines;
  using Base::kWeight;
  using Base::Score;
  using Base::Turn;
  using typename Base::CellLines;
  using typename Base::Pos;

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
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
