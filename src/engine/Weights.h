// The weights of the evaluation, in one place for the cell-by-cell
// evaluation and the bitboard kernels' tables.
//
// A stone counts 3 for its side, 2 more on the outer edge, 1 less on the
// second ring and 1 more in a corner; a full board gives 1000 to the side
// with more stones. Everything here is evaluated at compile time or inlined
// as constants.
#pragma once

#include <cstdint>

namespace reversi {

constexpr int32_t kStoneWeight = 3;
constexpr int32_t kEdgeBonus = 2;
constexpr int32_t kRingPenalty = 1;
constexpr int32_t kCornerBonus = 1;
constexpr int32_t kFullBoardBonus = 1000;

// The classes of cell (x, y) on an n x n board. A corner is an edge cell;
// the edge neighbours of a corner are edge and ring cells at once.
struct CellClass {
  bool edge;
  bool ring;
  bool corner;
};

constexpr CellClass ClassOf(int32_t n, int32_t x, int32_t y) {
  return {x == 0 || y == 0 || x == n - 1 || y == n - 1, x == 1 || y == 1 || x == n - 2 || y == n - 2,
          (x == 0 || x == n - 1) && (y == 0 || y == n - 1)};
}

// What a stone of the side at (x, y) adds to that side's score.
constexpr int32_t WeightOf(int32_t n, int32_t x, int32_t y) {
  const CellClass c = ClassOf(n, x, y);
  return kStoneWeight + (c.edge ? kEdgeBonus : 0) - (c.ring ? kRingPenalty : 0) +
         (c.corner ? kCornerBonus : 0);
}

}  // namespace reversi
