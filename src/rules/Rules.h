// Board and move rules of the game. Plain C++: every operation works on a
// board passed to it, so the window, the searches and the tests share them.
//
// A board is 400 bytes, a 20 x 20 square; cell (x, y) lives at x * 20 + y,
// x the column (0 at the left) and y the row (0 at the top). Only the
// top-left n x n area is in play; the rest is never read or written here.
#pragma once

#include <cstdint>

namespace reversi {

constexpr int32_t kMaxSize = 20;
constexpr int32_t kMinSize = 4;
constexpr int32_t kBoardBytes = kMaxSize * kMaxSize;

constexpr char kBlack = 'B';
constexpr char kWhite = 'W';
constexpr char kEmpty = ' ';

// Outcome codes of GameResult.
constexpr char kGameOn = ' ';
constexpr char kDraw = 'F';

struct Direction {
  int32_t dx;
  int32_t dy;
};

// The eight line directions in their fixed order (screen sense, y down).
extern const Direction kDirections[8];

inline constexpr int32_t CellIndex(int32_t x, int32_t y) { return x * kMaxSize + y; }

inline constexpr char Opponent(char colour) { return colour == kWhite ? kBlack : kWhite; }

// Clears the n x n area and puts the four starting stones.
void SetUpBoard(char* board, int32_t n);

// Whether colour may play at (x, y): inside the area, empty, and closing at
// least one run of opponent stones.
bool CanPlace(const char* board, int32_t n, char colour, int32_t x, int32_t y);

// Puts the stone and turns every closed run. Makes no legality test, but a
// cell outside the area or a colour other than 'B'/'W' writes nothing.
void PlaceStone(char* board, int32_t n, char colour, int32_t x, int32_t y);

// ' ' while an area cell is not a stone, otherwise 'B', 'W' or 'F'.
char GameResult(const char* board, int32_t n);

// |black stones - white stones| over the area.
int32_t StoneMargin(const char* board, int32_t n);

}  // namespace reversi
