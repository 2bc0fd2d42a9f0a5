// One 64-bit word per colour for boards up to 8 x 8.
//
// Cell (x, y) is bit x * N + y, so ascending bit order is the searches' scan
// order (x outer, y inner). Bits at N * N and above are never set.
//
// A step in one of the eight directions is a shift of the whole word by
// +-1 (y), +-N (x) or +-N +-1 (diagonals). A shift can carry a stone off the
// area or around into the neighbouring column; such a step always lands on a
// cell at the far edge of the direction, so the runs of opponent stones are
// kept to the cells strictly inside the area along that direction, and every
// step taken from them is a true neighbour.
//
// Each colour is kept twice, as it stands and turned half a turn (bit i to
// bit N*N-1-i), in the two lanes of a 128-bit vector. A line that runs down
// in bit order on the board runs up on the turned one, so the four
// directions that go down are handled as upward ones on the turned board,
// by the same instructions as the four upward ones on the board itself:
// only upward arithmetic is needed (shifts to the left, and x & -x for the
// nearest stone along a line).
//
// The kernels are compiled three times (see FastKernel.cpp): for every
// processor, for x86-64 processors with the population count, and for
// those with AVX2, where two 128-bit pairs of lines go through one 256-bit
// instruction, the legal moves are found on the board as it stands with each lane
// shifting by its own step, and the half turn of the lanes is a byte
// shuffle. Each build keeps all of its code in a namespace of its own, so
// that no two share a function.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "rules/Rules.h"

#if defined(__AVX2__)
#define REVERSI_KERNEL_BUILD avx2
#elif defined(__POPCNT__)
#define REVERSI_KERNEL_BUILD popcnt
#else
#define REVERSI_KERNEL_BUILD baseline
#endif

// The small operations of the kernels' inner loops, always inlined.
#define REVERSI_HOT inline __attribute__((always_inline))

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

// A fixed-size table, built at compile time. (The kernel's own type rather
// than std::array, so that no function of it is shared between the builds.)
template <class T, std::size_t kN>
struct Array {
  T v[kN];
  constexpr T& operator[](std::size_t i) { return v[i]; }
  constexpr const T& operator[](std::size_t i) const { return v[i]; }
};

#if defined(__POPCNT__) || !defined(__x86_64__)
REVERSI_HOT int PopCount(uint64_t b) { return __builtin_popcountll(b); }
#else
// Without the instruction the compiler calls a library function; the same
// count written out here is inlined into the loops, with its masks kept in
// registers: 15% to 25% faster on the small boards, the same on the wide.
REVERSI_HOT int PopCount(uint64_t b) {
  b -= (b >> 1) & 0x5555555555555555ULL;
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((b * 0x0101010101010101ULL) >> 56);
}
#endif
REVERSI_HOT int LowestCell(uint64_t b) { return __builtin_ctzll(b); }

// The cell weights of the evaluation, each stone of the mover's colour: 3,
// plus 2 on the edge, less 1 on the second ring, plus 1 in a corner.
struct CellClass {
  bool edge;
  bool ring;
  bool corner;
};

constexpr CellClass ClassOf(int n, int x, int y) {
  return {x == 0 || y == 0 || x == n - 1 || y == n - 1, x == 1 || y == 1 || x == n - 2 || y == n - 2,
          (x == 0 || x == n - 1) && (y == 0 || y == n - 1)};
}

constexpr int32_t WeightOf(int n, int x, int y) {
  const CellClass c = ClassOf(n, x, y);
  return 3 + (c.edge ? 2 : 0) - (c.ring ? 1 : 0) + (c.corner ? 1 : 0);
}

// The set of cells (x, y) of an n x n board, bit x * n + y, for which
// pred(x, y) holds.
template <class Pred>
constexpr uint64_t MaskOf(int n, Pred pred) {
  uint64_t m = 0;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      if (pred(x, y)) m |= uint64_t{1} << (x * n + y);
  return m;
}

// rays[cell][d]: the cells from cell outward along d, up to the edge, for
// the four directions that go up in bit order: (0, 1), (1, 0), (1, 1) and
// (1, -1). The other four are the same lines going down.
constexpr int kUpDx[4] = {0, 1, 1, 1};
constexpr int kUpDy[4] = {1, 0, 1, -1};

constexpr Array<Array<uint64_t, 4>, 64> MakeRays(int n) {
  Array<Array<uint64_t, 4>, 64> rays{};
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      for (int d = 0; d < 4; ++d) {
        uint64_t r = 0;
        for (int cx = x + kUpDx[d], cy = y + kUpDy[d]; cx >= 0 && cx < n && cy >= 0 && cy < n;
             cx += kUpDx[d], cy += kUpDy[d])
          r |= uint64_t{1} << (cx * n + cy);
        rays[x * n + y][d] = r;
      }
  return rays;
}

constexpr Array<int32_t, 64> MakeWeights64(int n) {
  Array<int32_t, 64> w{};
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) w[x * n + y] = WeightOf(n, x, y);
  return w;
}

// Two 64-bit lanes handled by one instruction where the processor has
// vector registers (SSE2 on every x86-64), two plain words elsewhere.
typedef uint64_t Lanes __attribute__((vector_size(16)));
struct Pair {
  uint64_t a, b;
};

#if defined(__AVX2__)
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
#endif

// The bits of b in the opposite order.
constexpr uint64_t Reverse(uint64_t b) {
  b = __builtin_bswap64(b);
  b = ((b >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((b & 0x0F0F0F0F0F0F0F0FULL) << 4);
  b = ((b >> 2) & 0x3333333333333333ULL) | ((b & 0x3333333333333333ULL) << 2);
  return ((b >> 1) & 0x5555555555555555ULL) | ((b & 0x5555555555555555ULL) << 1);
}

template <int N>
struct SmallBoard {
  static_assert(N >= kMinSize && N <= 8, "one word holds at most 8 x 8");
  using Bits = uint64_t;
  static constexpr int kSize = N;
  static constexpr int kCells = N * N;

  static constexpr uint64_t kArea = MaskOf(N, [](int, int) { return true; });
  // Cells from which a step along y, along x, or diagonally, both ways,
  // stays a true neighbour step: the inside of the area in that sense.
  static constexpr uint64_t kInnerY = MaskOf(N, [](int, int y) { return y >= 1 && y <= N - 2; });
  static constexpr uint64_t kInnerX = MaskOf(N, [](int x, int) { return x >= 1 && x <= N - 2; });
  static constexpr uint64_t kInnerXY = kInnerX & kInnerY;

  static constexpr Array<int32_t, 64> kWeight = MakeWeights64(N);

  // The weights, 2 to 6, as three bit planes: kPlane[k] holds the cells
  // whose weight has bit k set.
  static constexpr uint64_t kPlane[3] = {
      MaskOf(N, [](int x, int y) { return (WeightOf(N, x, y) & 1) != 0; }),
      MaskOf(N, [](int x, int y) { return (WeightOf(N, x, y) & 2) != 0; }),
      MaskOf(N, [](int x, int y) { return (WeightOf(N, x, y) & 4) != 0; }),
  };

  // The weighted count of a set of stones: what they add for their owner.
  REVERSI_HOT static int32_t Score(uint64_t s) {
    return PopCount(s & kPlane[0]) + 2 * PopCount(s & kPlane[1]) + 4 * PopCount(s & kPlane[2]);
  }

  // Half a turn of the board: cell (x, y) to (N-1-x, N-1-y), which is bit i
  // to bit N*N-1-i. It maps every line onto itself with its direction
  // reversed, and each cell onto one of the same weight.
  static constexpr uint64_t Turn(uint64_t b) { return Reverse(b) >> (64 - kCells); }
  static_assert(Turn(kPlane[0]) == kPlane[0] && Turn(kPlane[1]) == kPlane[1] && Turn(kPlane[2]) == kPlane[2]);
  static_assert(Turn(kInnerX) == kInnerX && Turn(kInnerY) == kInnerY);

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

  // {Turn(v[1]), Turn(v[0])}: the 128 bits in the opposite order, then each
  // lane moved down to the area. With SSE2 the order of the 16-bit words is
  // reversed by shuffles and the bits within them by shifts and masks, both
  // lanes at once.
  REVERSI_HOT static Lanes TurnBoth(Lanes v) {
#if defined(__AVX2__)
    // All 16 bytes in the opposite order, then the bits of each byte by a
    // table of reversed nibbles.
    __m128i x = reinterpret_cast<__m128i>(v);
    x = _mm_shuffle_epi8(x, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    const __m128i reversed =
        _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(reversed, _mm_and_si128(x, nibble));
    const __m128i high = _mm_shuffle_epi8(reversed, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
    x = _mm_or_si128(_mm_slli_epi16(low, 4), high);
    return reinterpret_cast<Lanes>(x) >> (64 - kCells);
#elif defined(__SSE2__)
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

  static Pos Make(uint64_t me, uint64_t opp, int32_t value, int32_t stones) {
    return Pos{BothWays(me), BothWays(opp), value, stones};
  }
  static uint64_t Mine(const Pos& p) { return p.me[0]; }
  static uint64_t Theirs(const Pos& p) { return p.opp[0]; }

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
  // bit order on the board as it stands, the other four on the turned board
  // (with AVX2, where each lane can shift by its own count and either way,
  // all eight on the board as it stands).
  REVERSI_HOT static uint64_t Moves(const Pos& p) {
#if defined(__AVX2__)
    // The four directions in one 256-bit value on the board as it stands,
    // each lane shifted by its own step: up in bit order by shifts to the
    // left, down by shifts to the right.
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
#else
    const Lanes empty = kArea & ~(p.me | p.opp);
    Lanes moves = {0, 0};
    MovesAlong<1>(p.me, p.opp & kInnerY, empty, moves);
    MovesAlong<N>(p.me, p.opp & kInnerX, empty, moves);
    MovesAlong<N + 1>(p.me, p.opp & kInnerXY, empty, moves);
    MovesAlong<N - 1>(p.me, p.opp & kInnerXY, empty, moves);
    return moves[0] | Turn(moves[1]);
#endif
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
#if defined(__AVX2__)
    // Two pairs of lines at once: a cell's four pairs lie one after the
    // other, two to a 256-bit value.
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
#else
    Lanes flips = {0, 0};
    for (int d = 0; d < 4; ++d) {
      const Lanes ray = Lanes{lines.ray[d].a, lines.ray[d].b};
      const Lanes open = ray & ~p.opp;
      const Lanes first = (Lanes{lines.startLess1[d].a, lines.startLess1[d].b} - open) & open;
      const Lanes below = (first & p.me) - 1;
      flips |= (below + (below >> 63)) & ray;
    }
    return flips;
#endif
  }

  // What the move at cell adds to the mover's side of the evaluation.
  REVERSI_HOT static int32_t Gain(const Pos& p, int cell) {
    const Lanes flips = FlipLanes(p, cell);
#if defined(__AVX2__)
    return kWeight[cell] + 2 * Score((flips | TurnBoth(flips))[0]);
#else
    return kWeight[cell] + 2 * (Score(flips[0]) + Score(flips[1]));
#endif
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

  // The cells of a set in ascending order.
  struct Cursor {
    explicit Cursor(uint64_t set) : rest(set) {}
    bool More() const { return rest != 0; }
    int Cell() const { return LowestCell(rest); }
    void Advance() { rest &= rest - 1; }
    uint64_t rest;
  };

  static int64_t Count(uint64_t set) { return PopCount(set); }
  static void Add(uint64_t& set, int x, int y) { set |= uint64_t{1} << (x * N + y); }
  static bool Has(uint64_t set, int x, int y) { return (set >> (x * N + y)) & 1; }
  static int CellX(int cell) { return cell / N; }
  static int CellY(int cell) { return cell % N; }
  static int32_t WeightAt(int x, int y) { return kWeight[x * N + y]; }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
