/*
 * Turns pictures of boards into the cell array that the rules functions work on, and back again.
 * Pictures are indexed row first, cells by x and y through CellIndex, so both conversions swap the
 * order. Move listing and random play rest on CanPlace and PlaceStone, so they follow the rules
 * under test.
 */
#include "TestBoards.h"

#include <stdexcept>

namespace reversi::test {

TestBoard FromRows(const std::vector<std::string>& rows) {
  TestBoard b;
  b.n = static_cast<int>(rows.size());
  for (int y = 0; y < b.n; ++y) {
    // Checked before any cell of the row is read, as the loop below indexes n characters.
    if (static_cast<int>(rows[y].size()) != b.n) throw std::invalid_argument("row length");
    for (int x = 0; x < b.n; ++x) {
      const char c = rows[y][x];
      b.cells[CellIndex(x, y)] = c == '.' ? kEmpty : c;
    }
  }
  return b;
}

TestBoard StartBoard(int n) {
  TestBoard b;
  b.n = n;
  SetUpBoard(b.data(), n);
  return b;
}

std::vector<std::string> ToRows(const TestBoard& b) {
  std::vector<std::string> rows(b.n, std::string(b.n, '.'));
  for (int y = 0; y < b.n; ++y)
    for (int x = 0; x < b.n; ++x) {
      const char c = b.at(x, y);
      rows[y][x] = c == kEmpty ? '.' : c;
    }
  return rows;
}

std::vector<std::pair<int, int>> LegalMoves(const TestBoard& b, char colour) {
  std::vector<std::pair<int, int>> moves;
  for (int x = 0; x < b.n; ++x)
    for (int y = 0; y < b.n; ++y)
      if (CanPlace(b.data(), b.n, colour, x, y)) moves.push_back({x, y});
  return moves;
}

int Empties(const TestBoard& b) {
  int empty = 0;
  for (int x = 0; x < b.n; ++x)
    for (int y = 0; y < b.n; ++y) empty += b.at(x, y) == kEmpty;
  return empty;
}

bool RandomPly(TestBoard& b, char& side, std::mt19937& rng) {
  const auto moves = LegalMoves(b, side);
  if (moves.empty()) {
    if (LegalMoves(b, Opponent(side)).empty()) return false;
    side = Opponent(side);
    return true;
  }
  // The list is not empty here, so the modulo is defined; an equally seeded rng repeats the same
  // game.
  const auto [x, y] = moves[rng() % moves.size()];
  PlaceStone(b.data(), b.n, side, x, y);
  side = Opponent(side);
  return true;
}

}  // namespace reversi::test
