// The board and move rules on positions that exercise each rule.
#include <gtest/gtest.h>

#include <cstring>

#include "TestBoards.h"
#include "rules/Rules.h"

namespace reversi {
namespace {

using test::FromRows;
using test::StartBoard;
using test::TestBoard;
using test::ToRows;

TEST(Rules, FirstMovesOnEverySize) {
  for (int n = kMinSize; n <= kMaxSize; ++n) {
    SCOPED_TRACE(n);
    TestBoard b = StartBoard(n);
    // The centre square starts at n / 2 - 1. For n = 6 that is 2, so the stones fill (2, 2) to (3,
    // 3). For n = 5 integer division gives 1, which puts them nearer the top left.
    const int k = n / 2 - 1;
    EXPECT_EQ(b.at(k, k), kBlack);
    EXPECT_EQ(b.at(k + 1, k), kWhite);
    EXPECT_EQ(b.at(k, k + 1), kWhite);
    EXPECT_EQ(b.at(k + 1, k + 1), kBlack);
    std::vector<std::pair<int, int>> legal;
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y)
        if (CanPlace(b.data(), n, kBlack, x, y)) legal.push_back({x, y});
    // The vectors are compared in order, so this list must follow the scan above, x rising first
    // and then y.
    const std::vector<std::pair<int, int>> expected = {
        {k - 1, k + 1}, {k, k + 2}, {k + 1, k - 1}, {k + 2, k}};
    EXPECT_EQ(legal, expected);
    for (auto [x, y] : legal) {
      TestBoard after = b;
      PlaceStone(after.data(), n, kBlack, x, y);
      int changed = 0;
      // Counts over the whole array, not just the n x n area, so a stray write beyond the area
      // would also raise the count.
      for (int i = 0; i < kBoardBytes; ++i) changed += after.cells[i] != b.cells[i];
      EXPECT_EQ(changed, 2);  // the new stone and one captured white stone
    }
  }
  // The same moves in plain numbers, independent of k: for n = 4, k is 1 and {k, k + 2} is (1, 3).
  const TestBoard four = StartBoard(4);
  EXPECT_TRUE(CanPlace(four.data(), 4, kBlack, 1, 3));
  EXPECT_TRUE(CanPlace(four.data(), 4, kBlack, 0, 2));
  EXPECT_TRUE(CanPlace(four.data(), 4, kBlack, 3, 1));
  EXPECT_TRUE(CanPlace(four.data(), 4, kBlack, 2, 0));
}

// One move on a pictured board. The after rows are needed for illegal moves too, because
// PlaceStone puts the stone even when it captures nothing.
struct MoveCase {
  const char* name;
  std::vector<std::string> before;
  char colour;
  int x, y;
  bool legal;
  std::vector<std::string> after;  // the board after PlaceStone
};

TEST(Rules, CanPlaceAndPlaceStone) {
  // In the first case the stone at (2, 2) closes runs to the left, right, up, down and up-left,
  // and six white stones turn. In the illegal cases only the new stone differs between the two
  // pictures.
  const std::vector<MoveCase> cases = {
      {"three directions turned, nothing else",
       {"B.B...", ".WW...", "BW.WWB", "..W...", "..B...", "......"},
       kBlack,
       2,
       2,
       true,
       {"B.B...", ".BB...", "BBBBBB", "..B...", "..B...", "......"}},
      {"open run to an empty cell",
       {"......", "......", "..WW..", "......", "......", "......"},
       kBlack,
       1,
       2,
       false,
       {"......", "......", ".BWW..", "......", "......", "......"}},
      {"run to the edge of the area",
       {"......", "......", "...WWW", "......", "......", "......"},
       kBlack,
       2,
       2,
       false,
       {"......", "......", "..BWWW", "......", "......", "......"}},
      {"own stone adjacent captures nothing",
       {"......", "......", "..BW.B", "......", "......", "......"},
       kBlack,
       1,
       2,
       false,
       {"......", "......", ".BBW.B", "......", "......", "......"}},
      {"one closed run, one open run",
       {"......", ".W....", ".W....", "BWW.W.", "......", "......"},
       kBlack,
       1,
       4,
       false,
       {"......", ".W....", ".W....", "BWW.W.", ".B....", "......"}},
      {"diagonal up-right",
       {"....B.", "...W..", "......", "......", "......", "......"},
       kBlack,
       2,
       2,
       true,
       {"....B.", "...B..", "..B...", "......", "......", "......"}},
      {"white captures black",
       {"......", "......", "..BW..", "..WB..", "......", "......"},
       kWhite,
       4,
       3,
       true,
       {"......", "......", "..BW..", "..WWW.", "......", "......"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard b = FromRows(c.before);
    // Must come before PlaceStone, which fills the cell being asked about.
    EXPECT_EQ(CanPlace(b.data(), b.n, c.colour, c.x, c.y), c.legal);
    PlaceStone(b.data(), b.n, c.colour, c.x, c.y);
    EXPECT_EQ(ToRows(b), c.after);
  }
}

// Black at (1, 3) closes the white stones at y = 1 and y = 2 against the black one at (1, 0).
// ToRows is indexed by y, so those are rows 1 and 2.
TEST(Rules, ClosedVerticalRun) {
  TestBoard b = FromRows({".B....", ".W....", ".W....", "......", "......", "......"});
  EXPECT_TRUE(CanPlace(b.data(), 6, kBlack, 1, 3));
  PlaceStone(b.data(), 6, kBlack, 1, 3);
  EXPECT_EQ(ToRows(b)[1], ".B....");
  EXPECT_EQ(ToRows(b)[2], ".B....");
}

TEST(Rules, EighteenStoneRunOnTwenty) {
  TestBoard b;
  b.n = 20;
  SetUpBoard(b.data(), 20);
  // Clears the four centre stones that SetUpBoard puts down, so that row 7 alone holds stones.
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y) b.cells[CellIndex(x, y)] = kEmpty;
  // Eighteen is the longest run a line of 20 can capture, since the new stone at x = 0 and the
  // closing one at x = 19 take the two ends.
  for (int x = 1; x <= 18; ++x) b.cells[CellIndex(x, 7)] = kWhite;
  b.cells[CellIndex(19, 7)] = kBlack;
  ASSERT_TRUE(CanPlace(b.data(), 20, kBlack, 0, 7));
  PlaceStone(b.data(), 20, kBlack, 0, 7);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(b.at(x, 7), kBlack) << x;
}

TEST(Rules, RefusalsAndWritesOutsideTheArea) {
  TestBoard b = StartBoard(6);
  struct Refused {
    int x, y;
  };
  // Cells just past each edge of the 6 x 6 area, then the occupied centre cell (2, 2), then a
  // point far outside the board.
  for (Refused r :
       {Refused{6, 3}, Refused{3, -1}, Refused{-1, 2}, Refused{2, 6}, Refused{2, 2}, Refused{100, 100}})
    EXPECT_FALSE(CanPlace(b.data(), 6, kBlack, r.x, r.y)) << r.x << "," << r.y;

  // A move from a peer outside the area or with a colour that is no stone
  // changes nothing; the array beyond the area is never touched.
  const TestBoard before = b;
  struct Bad {
    char colour;
    int x, y;
  };
  // (1, 3) is a legal black move on this board, so in the last three entries only the colour can
  // be the reason that nothing changes.
  for (Bad m : {Bad{kBlack, 6, 0}, Bad{kBlack, -1, 0}, Bad{kWhite, 0, 20}, Bad{kBlack, 25, 25},
                Bad{'X', 1, 3}, Bad{' ', 1, 3}, Bad{0, 1, 3}}) {
    PlaceStone(b.data(), 6, m.colour, m.x, m.y);
    EXPECT_EQ(b.cells, before.cells) << m.colour << m.x << "," << m.y;
  }
  // An illegal but in-area move still puts its stone.
  PlaceStone(b.data(), 6, kWhite, 0, 0);
  EXPECT_EQ(b.at(0, 0), kWhite);
}

// The margin carries no sign: ten white stones against six black give 4, just as the reverse does.
// With an empty cell left the result stays kGameOn, even in the blocked case, where only white
// stones stand and neither side can capture.
TEST(Rules, GameResultAndMargin) {
  struct ResultCase {
    const char* name;
    std::vector<std::string> rows;
    char result;
    int margin;
  };
  const std::vector<ResultCase> cases = {
      {"full black", {"BBBB", "BBBW", "BBWW", "BWWW"}, kBlack, 4},
      {"full white", {"WWWW", "WWWB", "WWBB", "WBBB"}, kWhite, 4},
      {"full drawn", {"BBWW", "BBWW", "BBWW", "BBWW"}, kDraw, 0},
      {"one empty", {"BBBB", "BBBB", "BBBB", "BBB."}, kGameOn, 15},
      {"blocked with empties", {"WWWW", "W...", "....", "...."}, kGameOn, 5},
      {"odd full never drawn", {"BBBBB", "BBBBB", "BBWWW", "WWWWW", "WWWWW"}, kWhite, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard b = FromRows(c.rows);
    EXPECT_EQ(GameResult(b.data(), b.n), c.result);
    EXPECT_EQ(StoneMargin(b.data(), b.n), c.margin);
  }
}

TEST(Rules, SmallerGameAfterALargerOne) {
  TestBoard b = StartBoard(8);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) b.cells[CellIndex(x, y)] = (x + y) % 2 ? kWhite : kBlack;
  // b.n stays 8 here, so the calls below pass the size themselves. Only the smaller area is set up
  // again, and the margin of 0 shows that the leftover stones are not counted.
  SetUpBoard(b.data(), 6);
  EXPECT_EQ(b.at(6, 0), kBlack);  // left from the 8 x 8 game
  EXPECT_EQ(b.at(7, 7), kBlack);
  EXPECT_EQ(b.at(0, 6), kBlack);
  EXPECT_EQ(GameResult(b.data(), 6), kGameOn);
  EXPECT_EQ(StoneMargin(b.data(), 6), 0);
  // A black stone left at (6,0) closes no run inside the 6 x 6 area.
  b.cells[CellIndex(5, 0)] = kWhite;
  b.cells[CellIndex(6, 0)] = kBlack;
  // Same array, different size: at 8 the white stone at (5, 0) is closed by the black one at (6,
  // 0), while at 6 the run ends at the edge.
  EXPECT_TRUE(CanPlace(b.data(), 8, kBlack, 4, 0));
  EXPECT_FALSE(CanPlace(b.data(), 6, kBlack, 4, 0));
  const TestBoard five = StartBoard(5);
  EXPECT_EQ(five.at(1, 1), kBlack);
  EXPECT_EQ(five.at(2, 1), kWhite);
  EXPECT_EQ(five.at(1, 2), kWhite);
  EXPECT_EQ(five.at(2, 2), kBlack);
}

}  // namespace
}  // namespace reversi
