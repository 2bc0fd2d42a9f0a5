#include <cstdio>

#include "engine/Engine.h"

namespace reversi {

int32_t Evaluate(const char* board, int32_t n, int32_t cellCount, int32_t* cellScore) {
  int32_t black = 0, white = 0;
  int32_t blackEdge = 0, whiteEdge = 0;
  int32_t blackRing = 0, whiteRing = 0;  // ring stones less corner stones
  auto running = [&] { return 3 * (black - white) + 2 * (blackEdge - whiteEdge) - (blackRing - whiteRing); };
  for (int32_t x = 0; x < n; ++x) {
    for (int32_t y = 0; y < n; ++y) {
      const int32_t before = running();
      const char c = board[CellIndex(x, y)];
      if (c == kBlack || c == kWhite) {
        const bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
        const bool ring = x == 1 || y == 1 || x == n - 2 || y == n - 2;
        const bool corner = (x == 0 && y == 0) || (x == 0 && y == n - 1) || (x == n - 1 && y == 0) ||
                            (x == n - 1 && y == n - 1);
        int32_t& stones = c == kBlack ? black : white;
        int32_t& edges = c == kBlack ? blackEdge : whiteEdge;
        int32_t& rings = c == kBlack ? blackRing : whiteRing;
        ++stones;
        if (edge) ++edges;
        if (ring) ++rings;
        if (corner) --rings;
      }
      cellScore[CellIndex(x, y)] = running() - before;
    }
  }
  int32_t total = running();
  if (black + white == cellCount) {
    if (black > white)
      total += 1000;
    else if (black < white)
      total -= 1000;
  }
  return total;
}

std::string ProgressPercent(int32_t counter, int32_t cellCount) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", counter * 100.0 / cellCount);
  return text;
}

}  // namespace reversi
