// The legal moves of a wide board's position (9 x 9 to 20 x 20), found for
// all cells at once in layout 0 (WideLayout.h) by shifting whole sets: a
// step along y is a shift by 1, along x by N + 1, along the diagonals by
// N + 2 and N. A step off the area in y, or a diagonal step off it, lands
// on a spare bit between two lines (or beyond the last line), which holds
// no stone, so no step needs a mask for the edges. The sets go two words to
// a 128-bit vector (SSE2, which every x86-64 processor has; word by word
// elsewhere).
#pragma once

#include <cstdint>

#include "engine/kernel/BitBoard.h"
#include "engine/kernel/WideLayout.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

// Moves(me, opp): the empty cells of the area (WideBoard<N>::kArea) where
// the mover turns something, as a set of layout 0; in one of two forms, on
// 128-bit vectors or word by word, each with its Step (a shift of a whole
// set) and MovesAlong (the runs along some directions).
template <int N>
struct WideMoves : WideLayout<N> {
  using typename WideLayout<N>::Bits;
  using WideLayout<N>::kWords;

#if defined(__SSE2__)
  // The SSE2 form. The words of a set two to a vector, the last one padded
  // with a zero word where the count is odd.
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
    for (int i = 0; i < kWords; ++i)
      moves.w[i] = reach[i / 2][i % 2] & WideBoard<N>::kArea.w[i] & ~(me.w[i] | opp.w[i]);
    return moves;
  }
#else
  // The form word by word. The set moved kShift bits up (positive) or down
  // (negative).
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
    for (int i = 0; i < kWords; ++i) moves.w[i] &= WideBoard<N>::kArea.w[i] & ~(me.w[i] | opp.w[i]);
    return moves;
  }
#endif
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
