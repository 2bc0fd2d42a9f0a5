#include "rules/Rules.h"

namespace reversi {

const Direction kDirections[8] = {
    {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1},
};

void SetUpBoard(char* board, int32_t n) {
  for (int32_t x = 0; x < n; ++x)
    for (int32_t y = 0; y < n; ++y) board[CellIndex(x, y)] = kEmpty;
  const int32_t k = n / 2 - 1;
  board[CellIndex(k, k)] = kBlack;
  board[CellIndex(k, k + 1)] = kWhite;
  board[CellIndex(k + 1, k)] = kWhite;
  board[CellIndex(k + 1, k + 1)] = kBlack;
}

static inline bool Inside(int32_t n, int32_t x, int32_t y) { return x >= 0 && x < n && y >= 0 && y < n; }

bool CanPlace(const char* board, int32_t n, char colour, int32_t x, int32_t y) {
  const char opp = Opponent(colour);
  if (!Inside(n, x, y) || board[CellIndex(x, y)] != kEmpty) return false;
  for (const Direction& d : kDirections) {
    int32_t cx = x + d.dx;
    int32_t cy = y + d.dy;
    if (!Inside(n, cx, cy) || board[CellIndex(cx, cy)] != opp) continue;
    for (;;) {
      cx += d.dx;
      cy += d.dy;
      if (!Inside(n, cx, cy)) break;
      const char c = board[CellIndex(cx, cy)];
      if (c == kEmpty) break;
      if (c == colour) return true;
      // Anything else (an opponent stone) lets the walk go on.
    }
  }
  return false;
}

void PlaceStone(char* board, int32_t n, char colour, int32_t x, int32_t y) {
  // Only a move received from a match peer can be outside the area or carry
  // a colour that is no stone; such a move changes nothing.
  if (!Inside(n, x, y) || (colour != kBlack && colour != kWhite)) return;
  board[CellIndex(x, y)] = colour;
  const char opp = Opponent(colour);
  for (const Direction& d : kDirections) {
    int32_t cx = x + d.dx;
    int32_t cy = y + d.dy;
    if (!Inside(n, cx, cy) || board[CellIndex(cx, cy)] != opp) continue;
    int32_t last = 1;  // steps from the new stone to the last opponent stone
    for (int32_t step = 2;; ++step) {
      cx += d.dx;
      cy += d.dy;
      if (!Inside(n, cx, cy)) break;
      const char c = board[CellIndex(cx, cy)];
      if (c == kEmpty) break;
      if (c == opp) {
        last = step;
        continue;
      }
      if (c == colour) {
        for (int32_t i = 1; i <= last; ++i) board[CellIndex(x + i * d.dx, y + i * d.dy)] = colour;
        break;
      }
      // Any other code lets the walk go on without joining the run.
    }
  }
}

namespace {

struct StoneCount {
  int32_t black = 0;
  int32_t white = 0;
};

StoneCount CountStones(const char* board, int32_t n) {
  StoneCount count;
  for (int32_t x = 0; x < n; ++x)
    for (int32_t y = 0; y < n; ++y) {
      const char c = board[CellIndex(x, y)];
      if (c == kBlack)
        ++count.black;
      else if (c == kWhite)
        ++count.white;
    }
  return count;
}

}  // namespace

char GameResult(const char* board, int32_t n) {
  const StoneCount count = CountStones(board, n);
  if (count.black + count.white != n * n) return kGameOn;
  if (count.white < count.black) return kBlack;
  if (count.white > count.black) return kWhite;
  return kDraw;
}

int32_t StoneMargin(const char* board, int32_t n) {
  const StoneCount count = CountStones(board, n);
  return count.black > count.white ? count.black - count.white : count.white - count.black;
}

}  // namespace reversi
