// The flips of one move on a wide board (9 x 9 to 20 x 20), found line by
// line in the four layouts (WideLayout.h): in its own layout a line with
// its two spare bits is at most 22 consecutive bits, read with one 8-byte
// load. Shifted down so that the next cell up is bit 0, the run of opponent
// stones above the cell is a count of trailing ones; shifted up so that the
// next cell down is bit 63, the run below it is a count of leading ones.
// Each stops at the latest at a spare bit; the cell past a run closes it
// when it holds the mover's stone. The weight of the turned stones is a
// difference of the line's running sums of weights. A move changes every
// layout, one bit per turned stone in each.
#pragma once

#include <cstdint>

#include "engine/kernel/BitBoard.h"
#include "engine/kernel/WideLayout.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

// Runs, the turned stones of a move at a cell of a position, and what the
// searches take from them: the gain (Gain, GainIfMove), the child position
// (Play) and the mover's stones after the move (MoverStonesAfter). They
// read the cells' lines, weights and running sums from WideBoard<N>'s
// tables.
template <int N>
struct WideFlips : WideLayout<N> {
  using typename WideLayout<N>::Pos;
  using typename WideLayout<N>::CellLines;
  using typename WideLayout<N>::CellBits;
  using WideLayout<N>::kWords;
  using WideLayout<N>::kLineStep;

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
    const CellLines& c = WideBoard<N>::kLines[cell];
    int32_t turned = -4 * WideBoard<N>::kWeight[cell];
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
      turned += WideBoard<N>::kPrefix[q + 1 + above] - WideBoard<N>::kPrefix[q - below];
      up[o] = static_cast<int32_t>(above);
      down[o] = static_cast<int32_t>(below);
    }
    return turned;
  }

  REVERSI_HOT static int32_t Gain(const Pos& p, int cell) {
    int32_t up[4], down[4];
    return WideBoard<N>::kWeight[cell] + 2 * Runs(p, cell, up, down);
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
    return runs != 0 ? WideBoard<N>::kWeight[cell] + 2 * turned : 0;
  }

  // Turns the stone at cell in every layout, for both colours.
  REVERSI_HOT static void Turn(Pos& p, int cell) {
    const CellBits& c = WideBoard<N>::kCellBits[cell];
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
    const CellBits& placed = WideBoard<N>::kCellBits[cell];
    for (int o = 0; o < 4; ++o) child.w[placed.word[o] + kWords] |= placed.mask[o];
    REVERSI_UNROLL_LINES
    for (int o = 0; o < 4; ++o) {
      const int step = kLineStep[o];
      for (int k = 0, at = cell + step; k < up[o]; ++k, at += step) Turn(child, at);
      for (int k = 0, at = cell - step; k < down[o]; ++k, at -= step) Turn(child, at);
    }
    return WideBoard<N>::kWeight[cell] + 2 * turned;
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
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
