// Boards written as pictures for the tests: one string per row (y from the
// top), one character per column (x from the left); 'B', 'W', '.' empty.
#pragma once

#include <array>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rules/Rules.h"

namespace reversi::test {

struct TestBoard {
  std::array<char, kBoardBytes> cells{};
  int n = 0;
  char* data() { return cells.data(); }
  const char* data() const { return cells.data(); }
  char at(int x, int y) const { return cells[CellIndex(x, y)]; }
};

// Rows top to bottom; every row must be n characters long.
TestBoard FromRows(const std::vector<std::string>& rows);
// The board after SetUpBoard on a zeroed array.
TestBoard StartBoard(int n);
// The n x n area as rows, the inverse of FromRows.
std::vector<std::string> ToRows(const TestBoard& b);

// The legal moves of colour in scan order (x outer, y inner).
std::vector<std::pair<int, int>> LegalMoves(const TestBoard& b, char colour);
// The empty cells of the n x n area.
int Empties(const TestBoard& b);
// One ply of a random game: side plays a move drawn by rng from its legal
// moves, or passes (side changes, nothing is played) when it has none.
// False, with nothing changed, when neither side can move.
bool RandomPly(TestBoard& b, char& side, std::mt19937& rng);

}  // namespace reversi::test
