// Evaluation and the two searches against the worked examples of the game's
// rules for the computer player.
#include <gtest/gtest.h>

#include <cstring>

#include "TestBoards.h"
#include "engine/Engine.h"

namespace reversi {
namespace {

using test::FromRows;
using test::StartBoard;
using test::TestBoard;

// Boards are written as rows of text, y from the top and x along the row, and FromRows turns them
// into a TestBoard. The evaluation tests compare the total from Evaluate and the scores it writes
// for single cells. The search tests go through the fixture's Run, which picks the full or the cut
// search, and compare move, value and leaf count. They also compare the board with a copy taken
// before the search, since the search is given the board's own data.
const std::vector<std::string> kExample14 = {
    ".....W", "....W.", ".BBWB.", "W.BWB.", "WWWBBW", "WWBBBB",
};

// An empty cellScores means that only the total is compared, and the sum too where the total is
// within 1000.
struct EvalCase {
  const char* name;
  std::vector<std::string> rows;
  int32_t expected;
  std::vector<std::string> cellScores;  // per row, space separated, y from the top
};

// Runs of spaces give no entries, because an empty piece is skipped. std::stoi reads the minus
// sign and throws on a piece that does not start with a number.
std::vector<int32_t> Parse(const std::string& row) {
  std::vector<int32_t> v;
  size_t pos = 0;
  while (pos < row.size()) {
    size_t end = row.find(' ', pos);
    if (end == std::string::npos) end = row.size();
    if (end > pos) v.push_back(std::stoi(row.substr(pos, end - pos)));
    pos = end + 1;
  }
  return v;
}

TEST(Evaluate, ExamplesAndCellScores) {
  const std::vector<EvalCase> cases = {
      {"6x6 start",
       {"......", "......", "..BW..", "..WB..", "......", "......"},
       0,
       {"0 0 0 0 0 0", "0 0 0 0 0 0", "0 0 3 -3 0 0", "0 0 -3 3 0 0", "0 0 0 0 0 0", "0 0 0 0 0 0"}},
      {"6x6 after (2,4)",
       {"......", "......", "..BW..", "..BB..", "..B...", "......"},
       8,
       {"0 0 0 0 0 0", "0 0 0 0 0 0", "0 0 3 -3 0 0", "0 0 3 3 0 0", "0 0 2 0 0 0", "0 0 0 0 0 0"}},
      {"4x4 start", {"....", ".BW.", ".WB.", "...."}, 0, {"0 0 0 0", "0 2 -2 0", "0 -2 2 0", "0 0 0 0"}},
      {"4x4 full, black 9",
       {"BBBW", "BBWW", "BBWW", "BBWW"},
       1008,
       {"6 4 4 -6", "4 2 -2 -4", "4 2 -2 -4", "6 4 -4 -6"}},
      {"full and drawn", {"BBWW", "BBWW", "BBWW", "BBWW"}, 0, {}},
      {"one empty, lopsided", {"BBBB", "BBBB", "BBBB", "BBB."}, 3 * 6 + 8 * 4 + 4 * 2, {}},
      {"corner, edge and diagonal neighbours",
       {"BB...W", "BB...W", "......", "......", "....WW", ".....W"},
       (6 + 4 + 4 + 2) - (6 + 4 + 2 + 4 + 6),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard b = FromRows(c.rows);
    int32_t cellScore[kBoardBytes];
    // The marker 12345 is no expected score, so a cell that Evaluate skips inside the area shows
    // up in the sum, and one written outside it shows up in the last check.
    std::fill(std::begin(cellScore), std::end(cellScore), 12345);
    EXPECT_EQ(Evaluate(b.data(), b.n, b.n * b.n, cellScore), c.expected);
    int32_t sum = 0;
    for (int x = 0; x < b.n; ++x)
      for (int y = 0; y < b.n; ++y) sum += cellScore[CellIndex(x, y)];
    // The 1000 for a won full board belongs to no cell. With nine black stones of sixteen the
    // cells sum to 8 while the total is 1008, so such cases skip the comparison.
    if (c.expected > -1000 && c.expected < 1000) {
      EXPECT_EQ(sum, c.expected);
    }
    for (int y = 0; y < static_cast<int>(c.cellScores.size()); ++y) {
      const auto row = Parse(c.cellScores[y]);
      for (int x = 0; x < b.n; ++x) EXPECT_EQ(cellScore[CellIndex(x, y)], row[x]) << x << "," << y;
    }
    // Cells outside the area are never written.
    EXPECT_EQ(cellScore[CellIndex(b.n, 0)], 12345);
  }
}

TEST(Evaluate, IgnoresStonesOutsideTheArea) {
  TestBoard b = StartBoard(6);
  // Testing both the quotient and the remainder covers the surplus rows and columns whichever
  // coordinate CellIndex puts first.
  for (int i = 0; i < kBoardBytes; ++i)
    if (i / kMaxSize >= 6 || i % kMaxSize >= 6) b.cells[i] = kBlack;
  int32_t cellScore[kBoardBytes] = {};
  EXPECT_EQ(Evaluate(b.data(), 6, 36, cellScore), 0);
}

TEST(Evaluate, LargestMagnitudeIsAFullTwentyBoard) {
  TestBoard b;
  b.n = 20;
  // White everywhere gives -1000 for the full board and -1280 from the cells.
  std::memset(b.data(), kWhite, kBoardBytes);
  int32_t cellScore[kBoardBytes];
  EXPECT_EQ(Evaluate(b.data(), 20, 400, cellScore), -2280);
}

// x and y are -1 when no move is eligible. At depth 0 each legal move is itself a leaf, so leaves
// equals the number of moves.
struct SearchCase {
  const char* name;
  std::vector<std::string> rows;
  char colour;
  int32_t depth;
  bool cut;
  int32_t x, y, value;
  int64_t leaves;
};

class NoDisplays : public ::testing::Test {
 protected:
  int32_t Run(const SearchCase& c, TestBoard& b, int32_t& x, int32_t& y, int64_t& leaves) {
    SearchSettings settings;
    settings.progressDepth = c.depth;
    int32_t cellScore[kBoardBytes] = {};
    SearchContext ctx(b.data(), b.n, b.n * b.n, cellScore, &leaves, &settings);
    // The context holds the address of the counter, so clearing it here still takes effect before
    // the search.
    leaves = 0;
    if (c.cut) {
      const int32_t bound = TopCutBound(c.colour);
      return CutSearch(ctx, c.depth, c.colour, x, y, bound, -bound);
    }
    return FullSearch(ctx, c.depth, c.colour, x, y);
  }
};

TEST_F(NoDisplays, WorkedExamples) {
  const std::vector<std::string> start6 = {"......", "......", "..BW..", "..WB..", "......", "......"};
  // The cut search has its own expected answers: at depth 2 on the 14-empty board it picks (1,3)
  // with 6 after 81 leaves, the full search (5,3) with 7 after 170.
  const std::vector<SearchCase> cases = {
      {"14 empty full d0", kExample14, kBlack, 0, false, 3, 1, 9, 5},
      {"14 empty full d1", kExample14, kBlack, 1, false, 5, 3, -10, 31},
      {"14 empty full d2", kExample14, kBlack, 2, false, 5, 3, 7, 170},
      {"14 empty full d3", kExample14, kBlack, 3, false, 5, 3, -7, 949},
      {"14 empty cut d0", kExample14, kBlack, 0, true, 3, 1, 9, 5},
      {"14 empty cut d1", kExample14, kBlack, 1, true, 5, 3, -10, 31},
      {"14 empty cut d2", kExample14, kBlack, 2, true, 1, 3, 6, 81},
      {"14 empty cut d3", kExample14, kBlack, 3, true, 1, 3, -10, 192},
      {"6x6 start full d0", start6, kBlack, 0, false, 1, 3, 8, 4},
      {"6x6 start full d2", start6, kBlack, 2, false, 1, 3, 8, 56},
      {"6x6 start cut d2", start6, kBlack, 2, true, 1, 3, 8, 56},
      {"6x6 start full d3", start6, kBlack, 3, false, 1, 3, -6, 244},
      {"6x6 start cut d3", start6, kBlack, 3, true, 1, 3, -6, 112},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard b = FromRows(c.rows);
    const TestBoard before = b;
    // 7 is neither a coordinate of these boards nor the -1 of no move, so outputs left unset fail
    // the checks.
    int32_t x = 7, y = 7;
    int64_t leaves = 0;
    EXPECT_EQ(Run(c, b, x, y, leaves), c.value);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    // The count catches changes in visiting order or cutting that leave the answer alone: from the
    // 6x6 start at depth 3 both searches give (1,3) and -6, with 244 and 112 leaves.
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(b.cells, before.cells);
  }
}

TEST_F(NoDisplays, NoMoveAndIneligibleMoves) {
  // With no eligible move the value stays at the mover's worst, -kStartBest for black and
  // kStartBest for white. The wipe-out leaf is worth 6 + 4 + 4 = 14, a corner and two edge cells.
  // Filling the last corner turns the 4x4 board all black: 4 * 6 + 8 * 4 + 4 * 2 = 64, plus 1000.
  const std::vector<SearchCase> cases = {
      // Black has no legal move at all.
      {"no move black", {"WWWW", "W...", "....", "...."}, kBlack, 2, false, -1, -1, -kStartBest, 0},
      {"no move white", {"BBBB", "B...", "....", "...."}, kWhite, 2, true, -1, -1, kStartBest, 0},
      // Black's only move (0,2) wipes white out: at depth 0 it is a leaf...
      {"wipe-out leaf", {"B...", "W...", "....", "...."}, kBlack, 0, false, 0, 2, 14, 1},
      // ...at depth 1 the reply finds no move, so the move is ineligible.
      {"wipe-out ineligible", {"B...", "W...", "....", "...."}, kBlack, 1, false, -1, -1, -kStartBest, 0},
      {"wipe-out ineligible cut", {"B...", "W...", "....", "...."}, kBlack, 1, true, -1, -1, -kStartBest, 0},
      // A move that fills the board is a leaf at any depth and carries the 1000 term.
      {"fills the board", {"BBBB", "BBBB", "BBBW", "BBW."}, kBlack, 5, false, 3, 3, 1064, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard b = FromRows(c.rows);
    const TestBoard before = b;
    int32_t x = 7, y = 7;
    int64_t leaves = 0;
    const int32_t v = Run(c, b, x, y, leaves);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(b.cells, before.cells);
  }
}

}  // namespace
}  // namespace reversi
