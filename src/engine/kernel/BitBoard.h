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
// Without AVX2, each colour is kept twice, as it stands and turned half a
// turn (bit i to bit N*N-1-i), in the two lanes of a 128-bit vector. A line that runs down
// in bit order on the board runs up on the turned one, so the four
// directions that go down are handled as upward ones on the turned board,
// by the same instructions as the four upward ones on the board itself:
// only upward arithmetic is needed (shifts to the left, and x & -x for the
// nearest stone along a line).
//
// The kernels are compiled three times (see KernelChoice.cpp): for every
// x86-64 processor, for those with the population count, and for those with
// AVX2. What differs between the builds, the line operations, lives in a
// header per instruction set, each with its own layout of the position:
// BitBoardPortable.h for the first two (both colours both ways),
// BitBoardAvx2.h for processors with AVX2, where a colour is one word as it
// stands and a 256-bit value holds the four lines of a cell going up, another
// the four going down, each lane shifting by its own step. Each build keeps all of its code in a
// namespace of its own, so that no two builds share a function.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "engine/Weights.h"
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

// Unrolls the loop that follows over the four lines through a cell. Not
// in the sanitizer build, where the checks on every access of each copy
// made the kernels take half as long again to compile.
#if defined(__SANITIZE_ADDRESS__)
#define REVERSI_UNROLL_LINES
#else
#define REVERSI_UNROLL_LINES _Pragma("GCC unroll 4")
#endif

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

// The bits of b in the opposite order.
constexpr uint64_t Reverse(uint64_t b) {
  b = __builtin_bswap64(b);
  b = ((b >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((b & 0x0F0F0F0F0F0F0F0FULL) << 4);
  b = ((b >> 2) & 0x3333333333333333ULL) | ((b & 0x3333333333333333ULL) << 2);
  return ((b >> 1) & 0x5555555555555555ULL) | ((b & 0x5555555555555555ULL) << 1);
}

// The tables and the position of an N x N board, shared by every build.
template <int N>
struct SmallBoardTables {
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
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits

// The line operations of the board, one header per instruction set:
// SmallBoardLines<N>, derived from SmallBoardTables<N>, with the position
// (Pos, Make, Mine, Theirs), Moves, Gain, Play and MoverStonesAfter.
#if defined(__AVX2__)
#include "engine/kernel/BitBoardAvx2.h"
#else
#include "engine/kernel/BitBoardPortable.h"
#endif

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

// The board type of the kernels for N x N boards, N <= 8.
template <int N>
struct SmallBoard : SmallBoardLines<N> {
  using Base = SmallBoardLines<N>;
  using typename Base::Pos;
  using Bits = uint64_t;
  using Base::kCells;
  using Base::kWeight;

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
  // Test seam: for the tests only, which check the sets against the rules.
  static bool Has(uint64_t set, int x, int y) { return (set >> (x * N + y)) & 1; }
  static int CellOf(int x, int y) { return x * N + y; }
  static int CellX(int cell) { return cell / N; }
  static int CellY(int cell) { return cell % N; }
  static int32_t WeightAt(int x, int y) { return kWeight[x * N + y]; }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
