// Several 64-bit words per colour for boards of 9 x 9 to 20 x 20.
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
// A cell is known to the searches by its bit in layout 0. Legal moves are
// found there for all cells at once by shifting whole sets: a step along y
// is a shift by 1, along x by N + 1, along the diagonals by N + 2 and N.
// A step off the area in y, or a diagonal step off it, lands on a spare
// bit between two lines (or beyond the last line), which holds no stone, so
// no step needs a mask for the edges. The sets go two words to a 128-bit
// vector (SSE2, which every x86-64 processor has; word by word elsewhere).
//
// The flips of one move are found line by line: in its own layout a line
// with its two spare bits is at most 22 consecutive bits, read with one
// 8-byte load. Shifted down so that the next cell up is bit 0, the run of
// opponent stones above the cell is a count of trailing ones; shifted up so
// that the next cell down is bit 63, the run below it is a count of leading
// ones. Each stops at the latest at a spare bit; the cell past a run closes
// it when it holds the mover's stone. The weight of the turned stones is a
// difference of the line's running sums of weights. A move changes every
// layout, one bit per turned stone in each.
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

template <int N>
struct WideBoard {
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

  static constexpr Bits MakeArea() {
    Bits b{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) b.w[CellOf(x, y) >> 6] |= uint64_t{1} << (CellOf(x, y) & 63);
    return b;
  }
  static constexpr Bits kArea = MakeArea();

  static constexpr Array<int32_t, kBits> MakeWeights() {
    Array<int32_t, kBits> w{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) w[CellOf(x, y)] = WeightOf(N, x, y);
    return w;
  }
  static constexpr Array<int32_t, kBits> kWeight = MakeWeights();

#if defined(__SSE2__)
  // The words of a set two to a vector, the last one padded with a zero
  // word where the count is odd.
  static constexpr int kVecs = (kWords + 1) / 2;

  REVERSI_HOT static void ToVecs(const Bits& b, Lanes* v) {
    for (int j = 0; j < kVecs; ++j) v[j] = Lanes{b.w[2 * j], 2 * j + 1 < kWords ? b.w[2 * j + 1] : 0};
  }

  // {a[1], b[0]}: the two words around the border of two vectors.
  REVERSI_HOT static Lanes Middle(Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>(
        _mm_shuffle_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b), 1));
  }

  // The set moved kShift bits up (positive) or down (negative) in bit
  // order: each word takes the bits that leave its neighbour.
  template <int kShift>
  REVERSI_HOT static void Step(const Lanes* a, Lanes* r) {
    if constexpr (kShift > 0) {
      for (int j = kVecs - 1; j >= 0; --j) {
        const Lanes lower = j == 0
                                ? reinterpret_cast<Lanes>(_mm_slli_si128(reinterpret_cast<__m128i>(a[0]), 8))
                                : Middle(a[j - 1], a[j]);
        r[j] = (a[j] << kShift) | (lower >> (64 - kShift));
      }
    } else {
      constexpr int s = -kShift;
      for (int j = 0; j < kVecs; ++j) {
        const Lanes upper = j == kVecs - 1
                                ? reinterpret_cast<Lanes>(_mm_srli_si128(reinterpret_cast<__m128i>(a[j]), 8))
                                : Middle(a[j], a[j + 1]);
        r[j] = (a[j] >> s) | (upper << (64 - s));
      }
    }
  }

  REVERSI_HOT static bool Any(Lanes v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_movemask_epi8(_mm_cmpeq_epi32(reinterpret_cast<__m128i>(v), zero)) != 0xFFFF;
  }

  // Adds to moves the cells one step past a run of opponent stones that
  // starts next to a stone of the mover's, one step of distance at a time,
  // for as long as some run goes on. (Only the empty ones are kept in the
  // end.)
  template <int... kShift>
  REVERSI_HOT static void MovesAlong(const Lanes* me, const Lanes* opp, Lanes* moves) {
    constexpr int kDirs = sizeof...(kShift);
    Lanes front[kDirs][kVecs];
    {
      int d = 0;
      ((Step<kShift>(me, front[d++])), ...);
    }
    Lanes any = {0, 0};
    for (int d = 0; d < kDirs; ++d)
      for (int j = 0; j < kVecs; ++j) any |= front[d][j] &= opp[j];
    while (Any(any)) {
      Lanes next[kDirs][kVecs];
      {
        int d = 0;
        ((Step<kShift>(front[d], next[d]), ++d), ...);
      }
      any = Lanes{0, 0};
      for (int d = 0; d < kDirs; ++d)
        for (int j = 0; j < kVecs; ++j) {
          moves[j] |= next[d][j];
          any |= front[d][j] = next[d][j] & opp[j];
        }
    }
  }

  static Bits Moves(const Bits& me, const Bits& opp) {
    Lanes mine[kVecs], theirs[kVecs], reach[kVecs];
    ToVecs(me, mine);
    ToVecs(opp, theirs);
    for (int j = 0; j < kVecs; ++j) reach[j] = Lanes{0, 0};
    // The directions of a loop go on until the longest of their runs ends,
    // but each loop costs a hard-to-foresee exit: all eight in one loop
    // where the sets are small, fewer where they are large.
    if constexpr (kVecs == 1) {
      MovesAlong<1, -1, N + 1, -(N + 1), N + 2, -(N + 2), N, -N>(mine, theirs, reach);
    } else if constexpr (kVecs == 2) {
      MovesAlong<1, -1, N + 1, -(N + 1)>(mine, theirs, reach);
      MovesAlong<N + 2, -(N + 2), N, -N>(mine, theirs, reach);
    } else if constexpr (kVecs == 3) {
      MovesAlong<1, -1>(mine, theirs, reach);
      MovesAlong<N + 1, -(N + 1)>(mine, theirs, reach);
      MovesAlong<N + 2, -(N + 2)>(mine, theirs, reach);
      MovesAlong<N, -N>(mine, theirs, reach);
    } else {
      MovesAlong<1>(mine, theirs, reach);
      MovesAlong<-1>(mine, theirs, reach);
      MovesAlong<N + 1>(mine, theirs, reach);
      MovesAlong<-(N + 1)>(mine, theirs, reach);
      MovesAlong<N + 2>(mine, theirs, reach);
      MovesAlong<-(N + 2)>(mine, theirs, reach);
      MovesAlong<N>(mine, theirs, reach);
      MovesAlong<-N>(mine, theirs, reach);
    }
    Bits moves;
    for (int i = 0; i < kWords; ++i) moves.w[i] = reach[i / 2][i % 2] & kArea.w[i] & ~(me.w[i] | opp.w[i]);
    return moves;
  }
#else
  // The set moved kShift bits up (positive) or down (negative).
  template <int kShift>
  REVERSI_HOT static Bits Step(const Bits& a) {
    Bits r;
    if constexpr (kShift > 0) {
      for (int i = kWords - 1; i > 0; --i) r.w[i] = (a.w[i] << kShift) | (a.w[i - 1] >> (64 - kShift));
      r.w[0] = a.w[0] << kShift;
    } else {
      constexpr int s = -kShift;
      for (int i = 0; i < kWords - 1; ++i) r.w[i] = (a.w[i] >> s) | (a.w[i + 1] << (64 - s));
      r.w[kWords - 1] = a.w[kWords - 1] >> s;
    }
    return r;
  }

  // Adds to moves the cells one step past a run of opponent stones that
  // starts next to a stone of the mover's, one step of distance at a time,
  // for as long as some run goes on. (Only the empty ones are kept in the
  // end.)
  template <int kShift>
  REVERSI_HOT static void MovesAlong(const Bits& me, const Bits& opp, Bits& moves) {
    Bits front = Step<kShift>(me);
    uint64_t any = 0;
    for (int i = 0; i < kWords; ++i) any |= front.w[i] &= opp.w[i];
    while (any) {
      const Bits next = Step<kShift>(front);
      any = 0;
      for (int i = 0; i < kWords; ++i) {
        moves.w[i] |= next.w[i];
        any |= front.w[i] = next.w[i] & opp.w[i];
      }
    }
  }

  static Bits Moves(const Bits& me, const Bits& opp) {
    Bits moves{};
    MovesAlong<1>(me, opp, moves);
    MovesAlong<-1>(me, opp, moves);
    MovesAlong<N + 1>(me, opp, moves);
    MovesAlong<-(N + 1)>(me, opp, moves);
    MovesAlong<N + 2>(me, opp, moves);
    MovesAlong<-(N + 2)>(me, opp, moves);
    MovesAlong<N>(me, opp, moves);
    MovesAlong<-N>(me, opp, moves);
    for (int i = 0; i < kWords; ++i) moves.w[i] &= kArea.w[i] & ~(me.w[i] | opp.w[i]);
    return moves;
  }
#endif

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
  static constexpr Array<int32_t, 4 * kPrefixPerLayout> kPrefix = MakePrefix();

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
  static constexpr Array<CellLines, kBits> kLines = MakeCellLines();

  // A cell's bit in each layout o as the word of Pos::w that holds it for
  // the side to move (the other side's is kWords words on) and the mask.
  struct CellBits {
    uint64_t mask[4];
    uint16_t word[4];
  };
  static constexpr Array<CellBits, kBits> MakeCellBits() {
    Array<CellBits, kBits> bits{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y)
        for (int o = 0; o < 4; ++o) {
          const int bit = kLines[CellOf(x, y)].bit[o];
          bits[CellOf(x, y)].mask[o] = uint64_t{1} << (bit & 63);
          bits[CellOf(x, y)].word[o] = static_cast<uint16_t>(2 * o * kWords + (bit >> 6));
        }
    return bits;
  }
  static constexpr Array<CellBits, kBits> kCellBits = MakeCellBits();

  static Pos Make(const Bits& me, const Bits& opp, int32_t value, int32_t stones) {
    Pos p{};
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y)
        for (int c = 0; c < 2; ++c)
          if (Test(c == 0 ? me : opp, CellOf(x, y)))
            for (int o = 0; o < 4; ++o) Set(p.w + (2 * o + c) * kWords, kLines[CellOf(x, y)].bit[o]);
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

  // The 8 bytes of Pos::w from byte on.
  REVERSI_HOT static uint64_t Load8(const Pos& p, int byte) {
    uint64_t v;
    __builtin_memcpy(&v, reinterpret_cast<const unsigned char*>(p.w) + byte, 8);
    return v;
  }

  // The stones a move at cell turns on each of its lines: up[o] on the side
  // that goes up in bit order, down[o] on the other, 0 where the run of
  // opponent stones is not closed by a stone of the mover's. Returns the
  // weight of all of them.
  REVERSI_HOT static int32_t Runs(const Pos& p, int cell, int32_t up[4], int32_t down[4]) {
    const CellLines& c = kLines[cell];
    int32_t turned = -4 * kWeight[cell];
    REVERSI_UNROLL_LINES
    for (int o = 0; o < 4; ++o) {
      uint64_t mineUp, theirsUp, mineDown, theirsDown;
#if defined(__BMI2__)
      // A shift by a variable count is one instruction.
      const uint64_t mine = Load8(p, c.byte[o]);
      const uint64_t theirs = Load8(p, c.byte[o] + kWords * 8);
      mineUp = mine >> c.up[o];
      theirsUp = theirs >> c.up[o];
      mineDown = mine << c.down[o];
      theirsDown = theirs << c.down[o];
#else
      // Fewer shifts by a variable count: the cell goes to bit 32 first.
      const int toMiddle = c.down[o] - 32;
      const uint64_t mine = Load8(p, c.byte[o]) << toMiddle;
      const uint64_t theirs = Load8(p, c.byte[o] + kWords * 8) << toMiddle;
      mineUp = mine >> 33;
      theirsUp = theirs >> 33;
      mineDown = mine << 32;
      theirsDown = theirs << 32;
#endif
      uint32_t above = static_cast<uint32_t>(LowestCell(~theirsUp));
      above = (mineUp >> above) & 1 ? above : 0;
      uint32_t below = static_cast<uint32_t>(__builtin_clzll(~theirsDown));
      below = static_cast<int64_t>(mineDown << below) < 0 ? below : 0;
      // The weights of the cells from below the cell to above it, less the
      // cell's own.
      const uint32_t q = c.prefix[o];
      turned += kPrefix[q + 1 + above] - kPrefix[q - below];
      up[o] = static_cast<int32_t>(above);
      down[o] = static_cast<int32_t>(below);
    }
    return turned;
  }

  REVERSI_HOT static int32_t Gain(const Pos& p, int cell) {
    int32_t up[4], down[4];
    return kWeight[cell] + 2 * Runs(p, cell, up, down);
  }

  // The least gain of any move: the weight of the stone placed and twice
  // that of one stone turned. A floor at or below it stops nothing.
  static constexpr int32_t LeastGain() {
    int32_t least = WeightOf(N, 0, 0);
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) least = WeightOf(N, x, y) < least ? WeightOf(N, x, y) : least;
    return 3 * least;
  }

  // The gain of a move at the empty cell, or 0 when it turns nothing and
  // so is no move.
  REVERSI_HOT static int32_t GainIfMove(const Pos& p, int cell) {
    int32_t up[4], down[4];
    const int32_t turned = Runs(p, cell, up, down);
    const int32_t runs = (up[0] | up[1] | up[2] | up[3]) | (down[0] | down[1] | down[2] | down[3]);
    return runs != 0 ? kWeight[cell] + 2 * turned : 0;
  }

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

  // The cells of a set after cell in scan order.
  REVERSI_HOT static Bits After(const Bits& set, int cell) {
    Bits rest;
    const int word = cell >> 6;
    for (int i = 0; i < kWords; ++i) rest.w[i] = i < word ? 0 : set.w[i];
    rest.w[word] &= ~((uint64_t{2} << (cell & 63)) - 1);
    return rest;
  }

  // Turns the stone at cell in every layout, for both colours.
  REVERSI_HOT static void Turn(Pos& p, int cell) {
    const CellBits& c = kCellBits[cell];
    for (int o = 0; o < 4; ++o) {
      p.w[c.word[o]] ^= c.mask[o];
      p.w[c.word[o] + kWords] ^= c.mask[o];
    }
  }

  // The position after the move, the opponent to move; returns the gain.
  REVERSI_HOT static int32_t Play(const Pos& p, int cell, Pos& child) {
    int32_t up[4], down[4];
    const int32_t turned = Runs(p, cell, up, down);
    for (int o = 0; o < 4; ++o)
      for (int i = 0; i < kWords; ++i) {
        child.w[2 * o * kWords + i] = p.w[(2 * o + 1) * kWords + i];
        child.w[(2 * o + 1) * kWords + i] = p.w[2 * o * kWords + i];
      }
    child.w[8 * kWords] = 0;
    const CellBits& placed = kCellBits[cell];
    for (int o = 0; o < 4; ++o) child.w[placed.word[o] + kWords] |= placed.mask[o];
    REVERSI_UNROLL_LINES
    for (int o = 0; o < 4; ++o) {
      const int step = kLineStep[o];
      for (int k = 0, at = cell + step; k < up[o]; ++k, at += step) Turn(child, at);
      for (int k = 0, at = cell - step; k < down[o]; ++k, at -= step) Turn(child, at);
    }
    return kWeight[cell] + 2 * turned;
  }

  // Stones of the mover after the move at cell.
  static int32_t MoverStonesAfter(const Pos& p, int cell) {
    int32_t up[4], down[4];
    Runs(p, cell, up, down);
    int32_t stones = 1;
    for (int i = 0; i < kWords; ++i) stones += PopCount(p.w[i]);
    for (int o = 0; o < 4; ++o) stones += up[o] + down[o];
    return stones;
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
