/*
 * Scores a board for black minus white from stones, edges and corners, recording what each cell
 * contributes, and separately formats progress as a whole percentage.
 */
#include <cstdio>

#include "engine/Engine.h"
#include "engine/Weights.h"

namespace reversi {

int32_t Evaluate(const char* board, int32_t n, int32_t cellCount, int32_t* cellScore) {
  int32_t black = 0, white = 0;
  int32_t blackEdge = 0, whiteEdge = 0;
  int32_t blackRing = 0, whiteRing = 0;  // ring stones less corner stones
  auto running = [&] {
    return kStoneWeight * (black - white) + kEdgeBonus * (blackEdge - whiteEdge) - (blackRing - whiteRing);
  };
  for (int32_t x = 0; x < n; ++x) {
    for (int32_t y = 0; y < n; ++y) {
      const int32_t before = running();
      const char c = board[CellIndex(x, y)];
      if (c == kBlack || c == kWhite) {
        const CellClass cell = ClassOf(n, x, y);
        int32_t& stones = c == kBlack ? black : white;
        int32_t& edges = c == kBlack ? blackEdge : whiteEdge;
        int32_t& rings = c == kBlack ? blackRing : whiteRing;
        ++stones;
        if (cell.edge) ++edges;
        if (cell.ring) rings += kRingPenalty;
        // running() subtracts the ring difference, so lowering a side's ring sum raises its score.
        if (cell.corner) rings -= kCornerBonus;
      }
      // An empty cell gets 0, and a white stone the negative of a black one's score there.
      cellScore[CellIndex(x, y)] = running() - before;
    }
  }
  int32_t total = running();
  // This term enters no cellScore entry, so on a full, undrawn board the entries do not sum to the
  // total.
  if (black + white == cellCount) {
    if (black > white)
      total += kFullBoardBonus;
    else if (black < white)
      total -= kFullBoardBonus;
  }
  return total;
}

std::string ProgressPercent(int32_t counter, int32_t cellCount) {
  char text[32];
  // Multiplying by 100.0 first keeps the fraction until rounding: 20 of 64 is 31.25, giving "31"
  // with no percent sign.
  std::snprintf(text, sizeof text, "%.0f", counter * 100.0 / cellCount);
  return text;
}

}  // namespace reversi
