#include "TestBoards.h"

#include <stdexcept>

namespace reversi::test {

TestBoard FromRows(const std::vector<std::string>& rows) {
  TestBoard b;
  b.n = static_cast<int>(rows.size());
  for (int y = 0; y < b.n; ++y) {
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

}  // namespace reversi::test
