// The line operations of the one-word board for processors with AVX2: two
// 128-bit pairs of lines go through one 256-bit instruction, the legal moves
// are found on the board as it stands with each lane shifting by its own
// step, both ways, and the half turn of the lanes is a byte shuffle.
// Included by BitBoard.h in the AVX2 build only.
#pragma once

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

// Two pairs of lanes; QuadIn reads two consecutive Pairs of a table.
typedef uint64_t Quad __attribute__((vector_size(32)));
typedef uint64_t QuadIn __attribute__((vector_size(32), aligned(16)));

// {v, v}: the same pair for both halves.
REVERSI_HOT Quad BothPairs(Lanes v) { return __builtin_shufflevector(v, v, 0, 1, 0, 1); }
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
  using Base::kLines;
  using Base::kWeight;
  using Base::Score;
  using typename Base::CellLines;
  using typename Base::Pos;

  // {Turn(v[1]), Turn(v[0])}: all 16 bytes in the opposite order, then the
  // bits of each byte by a table of reversed nibbles, then each lane moved
  // down to the area.
  REVERSI_HOT static Lanes TurnBoth(Lanes v) {
    __m128i x = reinterpret_cast<__m128i>(v);
    x = _mm_shuffle_epi8(x, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    const __m128i reversed =
        _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(reversed, _mm_and_si128(x, nibble));
    const __m128i high = _mm_shuffle_epi8(reversed, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
    x = _mm_or_si128(_mm_slli_epi16(low, 4), high);
    return reinterpret_cast<Lanes>(x) >> (64 - kCells);
  }

  // Every legal move of the side to move: the four directions in one
  // 256-bit value on the board as it stands, each lane shifted by its own
  // step, up in bit order by shifts to the left, down by shifts to the
  // right. The runs grow from the mover's stones one cell, then two at a
  // time through pairs of opponent stones, until they cover the longest run
  // of the board, N - 2 stones.
  REVERSI_HOT static uint64_t Moves(const Pos& p) {
    const uint64_t mine = p.me[0], theirs = p.opp[0];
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

  // The stones that a move at cell turns: lane 0 along the lines going up,
  // lane 1 along the lines going down, on the turned board, found as in the
  // portable build (BitBoardPortable.h explains the arithmetic), two pairs
  // of lines at once: a cell's four pairs lie one after the other, two to a
  // 256-bit value.
  REVERSI_HOT static Lanes FlipLanes(const Pos& p, int cell) {
    const CellLines& lines = kLines[cell];
    const Quad opp = BothPairs(p.opp);
    const Quad me = BothPairs(p.me);
    const QuadIn* rays = reinterpret_cast<const QuadIn*>(&lines.ray[0]);
    const QuadIn* startLess1 = reinterpret_cast<const QuadIn*>(&lines.startLess1[0]);
    Quad flips = {0, 0, 0, 0};
    for (int half = 0; half < 2; ++half) {
      const Quad open = rays[half] & ~opp;
      const Quad first = (startLess1[half] - open) & open;
      const Quad below = (first & me) - 1;
      flips |= (below + (below >> 63)) & rays[half];
    }
    return Fold(flips);
  }

  // What the move at cell adds to the mover's side of the evaluation: the
  // flips of both lanes on one word.
  REVERSI_HOT static int32_t Gain(const Pos& p, int cell) {
    const Lanes flips = FlipLanes(p, cell);
    return kWeight[cell] + 2 * Score((flips | TurnBoth(flips))[0]);
  }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
