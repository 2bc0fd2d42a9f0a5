// Whole turns through the real window: clicks, the computer's answer, pass,
// the outcome, the guard that holds the board while the computer thinks,
// and closing the window in the middle of a search.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "WindowTestSupport.h"

namespace reversi::test {
namespace {

// What the computer's search picks for side on the window's board now.
SearchAnswer Expected(TForm1& form, char side) {
  char copy[kBoardBytes];
  std::memcpy(copy, Board, kBoardBytes);
  int32_t cellScore[kBoardBytes];
  int64_t leaves = 0;
  SearchSettings settings;
  settings.progressDepth = form.SpinEdit2->value();
  SearchContext ctx(copy, BoardSize, CellCount, cellScore, &leaves, &settings);
  SearchAnswer c;
  const int32_t bound = TopCutBound(side);
  c.value = form.CheckBox4->isChecked()
                ? CutSearch(ctx, settings.progressDepth, side, c.x, c.y, bound, -bound)
                : FullSearch(ctx, settings.progressDepth, side, c.x, c.y);
  c.leaves = leaves;
  return c;
}

QPoint CellCentre(int x, int y) {
  const int w = 500 / BoardSize;
  return {x * w + w / 2, y * w + w / 2};
}

std::vector<std::string> After(std::vector<std::string> rows, char colour, int x, int y) {
  char board[kBoardBytes] = {};
  const int n = static_cast<int>(rows.size());
  for (int yy = 0; yy < n; ++yy)
    for (int xx = 0; xx < n; ++xx) board[CellIndex(xx, yy)] = rows[yy][xx] == '.' ? kEmpty : rows[yy][xx];
  PlaceStone(board, n, colour, x, y);
  for (int yy = 0; yy < n; ++yy)
    for (int xx = 0; xx < n; ++xx)
      rows[yy][xx] = board[CellIndex(xx, yy)] == kEmpty ? '.' : board[CellIndex(xx, yy)];
  return rows;
}

const std::vector<std::string> kStart6 = {"......", "......", "..BW..", "..WB..", "......", "......"};

class Turns : public ::testing::Test {
 protected:
  void SetUp() override {
    form = ShowWindow();
    form->SpinEdit2->setValue(2);
  }
  std::unique_ptr<TForm1> form;
};

TEST_F(Turns, AClickPlaysAndTheComputerAnswers) {
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    SCOPED_TRACE(button);
    // The computer's reply to black (1,3), searched apart from the window.
    const auto afterHuman = After(kStart6, kBlack, 1, 3);
    SetPosition(*form, afterHuman);
    form->ComboBox1->setEditText("白");
    const SearchAnswer c = Expected(*form, kWhite);
    form->NewGame();
    QTest::mouseClick(form->Image1, button, Qt::ShiftModifier, CellCentre(1, 3));
    EXPECT_EQ(BoardRows(), After(afterHuman, kWhite, c.x, c.y));
    EXPECT_EQ(form->ComboBox1->currentText(), "黑");
    EXPECT_EQ(form->windowTitle(), "黑下");
    EXPECT_EQ(form->Label5->text(), QString("评估:%1").arg(c.value));
    EXPECT_TRUE(QRegularExpression("^思考时间=\\d+\\.\\d\\d$").match(form->Label6->text()).hasMatch())
        << form->Label6->text().toStdString();
    EXPECT_EQ(form->Label7->text(), QString("思考盘数=%1").arg(c.leaves));
    EXPECT_FALSE(form->TurnRunning());
    EXPECT_TRUE(form->BitBtn1->isEnabled());
  }
}

TEST_F(Turns, RefusedClicksChangeNothing) {
  struct Case {
    const char* name;
    QPoint at;
  };
  const Case cases[] = {
      {"strip right of the grid", {498, 100}},
      {"strip below the grid", {100, 499}},
      {"occupied cell", CellCentre(2, 2)},
      {"no capture", CellCentre(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->NewGame();
    form->setWindowTitle("黑白棋");
    MessageBoxCloser boxes;
    QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, c.at);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.texts.isEmpty(); }));
    EXPECT_EQ(boxes.texts, QStringList{"无法下这里"});
    EXPECT_EQ(BoardRows(), kStart6);
    EXPECT_EQ(form->ComboBox1->currentText(), "黑");
    EXPECT_EQ(form->windowTitle(), "黑白棋");
  }
}

TEST_F(Turns, Outcomes) {
  // The human's move fills the board: outcome, toggle, no computer move.
  SetPosition(*form, {"BBBB", "BBBB", "BBBW", "BBW."});
  form->Label6->setText("思考时间=");
  QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(3, 3));
  EXPECT_EQ(form->windowTitle(), "黑胜16");
  EXPECT_EQ(form->ComboBox1->currentText(), "白");
  EXPECT_EQ(form->Label6->text(), "思考时间=");

  // The computer's move fills the board: outcome, toggle, no "下" caption.
  SetPosition(*form, {"WWWW", "WWWW", "WWBB", "WBB."});
  form->ComboBox1->setEditText("白");
  form->BitBtn2->click();
  EXPECT_EQ(BoardRows(), (std::vector<std::string>{"WWWW", "WWWW", "WWWW", "WWWW"}));
  EXPECT_EQ(form->windowTitle(), "白胜16");
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");
  EXPECT_EQ(form->Label5->text(), "评估:-1064");

  // A computer turn on a full board only rewrites the outcome.
  SetPosition(*form, {"BBWW", "BBWW", "BBWW", "BBWW"});
  form->ComboBox1->setEditText("白");
  form->setWindowTitle("x");
  form->Label6->setText("思考时间=");
  form->BitBtn2->click();
  EXPECT_EQ(form->windowTitle(), "平手");
  EXPECT_EQ(form->ComboBox1->currentText(), "白");
  EXPECT_EQ(form->Label6->text(), "思考时间=");

  // "PASS" on a full board toggles and does not toggle back.
  form->BitBtn3->click();
  EXPECT_EQ(form->windowTitle(), "平手");
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");

  // A full board refuses every click.
  MessageBoxCloser boxes;
  QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(0, 0));
  ASSERT_TRUE(WaitUntil([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_EQ(boxes.texts.first(), "无法下这里");
}

TEST_F(Turns, ComputerWithoutAMoveStillToggles) {
  const std::vector<std::string> blocked = {"WWWW", "W...", "....", "...."};
  SetPosition(*form, blocked);
  form->Label5->setText("评估:5");
  form->BitBtn2->click();  // black has no move
  EXPECT_EQ(BoardRows(), blocked);
  EXPECT_EQ(form->Label5->text(), "评估:5");
  EXPECT_TRUE(form->Label6->text().startsWith("思考时间="));
  EXPECT_NE(form->Label6->text(), "思考时间=");
  EXPECT_EQ(form->ComboBox1->currentText(), "白");
  EXPECT_EQ(form->windowTitle(), "白下");
}

// With depth above 0 the search never chooses a move after which the other
// side cannot reply on a board that is not full, even the only one: the
// computer then passes although it has moves, and a game can stall. The
// game of the README, on 6x6 with the defaults: white has (5,0) and (5,2)
// but plays neither, black has no move, PASS makes the computer pass again.
// Depth 0, where every move counts, and then PASS go on; so does playing
// white's move by hand through 走方.
TEST_F(Turns, AComputerThatChoosesNoMoveIsPlayedOnAtDepthZeroOrByHand) {
  const int blackMoves[][2] = {{2, 4}, {2, 1}, {3, 1}, {1, 0}, {0, 3}, {4, 1}, {1, 1}, {1, 4},
                               {3, 5}, {1, 5}, {0, 4}, {4, 4}, {5, 4}, {4, 2}, {5, 3}, {4, 0}};
  MessageBoxCloser boxes;
  form->SpinEdit2->setValue(6);
  form->NewGame();
  for (const auto& m : blackMoves) {
    SCOPED_TRACE(testing::Message() << "black (" << m[0] << "," << m[1] << ")");
    ASSERT_EQ(form->ComboBox1->currentText(), "黑");
    ASSERT_TRUE(CanPlace(Board, BoardSize, kBlack, m[0], m[1]));
    QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(m[0], m[1]));
  }
  // The last reply was no move: white's two moves are there, black has none.
  const std::vector<std::string> stalled = BoardRows();
  auto legal = [](char side) {
    std::vector<std::pair<int, int>> moves;
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y)
        if (CanPlace(Board, BoardSize, side, x, y)) moves.push_back({x, y});
    return moves;
  };
  const std::vector<std::pair<int, int>> white = {{5, 0}, {5, 2}};
  ASSERT_EQ(legal(kWhite), white);
  ASSERT_TRUE(legal(kBlack).empty());
  EXPECT_EQ(GameResult(Board, BoardSize), kGameOn);
  EXPECT_EQ(form->windowTitle(), "黑下");
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();

  // PASS: the computer passes again, every time.
  for (int i = 0; i < 2; ++i) {
    form->BitBtn3->click();
    EXPECT_EQ(BoardRows(), stalled);
    EXPECT_EQ(form->ComboBox1->currentText(), "黑");
    EXPECT_EQ(form->windowTitle(), "黑下");
  }

  // By hand: 走方 set to 白 and white's move clicked.
  form->ComboBox1->setEditText("白");
  QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(5, 0));
  EXPECT_EQ(BoardRows()[0][5], 'W');
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();

  // Depth 0, then PASS: the computer plays one of white's moves.
  SetPosition(*form, stalled);
  form->SpinEdit2->setValue(0);
  form->BitBtn3->click();
  EXPECT_NE(BoardRows(), stalled);
  const std::vector<std::string> rows = BoardRows();
  EXPECT_TRUE(rows[0][5] == 'W' || rows[2][5] == 'W');
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");
}

TEST_F(Turns, PassAndLetTheComputerMove) {
  // "让电脑下子" at the start: the computer plays black.
  form->NewGame();
  const SearchAnswer black = Expected(*form, kBlack);
  form->BitBtn2->click();
  EXPECT_EQ(BoardRows(), After(kStart6, kBlack, black.x, black.y));
  EXPECT_EQ(form->ComboBox1->currentText(), "白");
  EXPECT_EQ(form->windowTitle(), "白下");

  // "PASS" at the start: black passes, the computer plays white.
  form->NewGame();
  form->ComboBox1->setEditText("白");
  const SearchAnswer white = Expected(*form, kWhite);
  form->ComboBox1->setEditText("黑");
  form->BitBtn3->click();
  EXPECT_EQ(BoardRows(), After(kStart6, kWhite, white.x, white.y));
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");
  EXPECT_EQ(form->windowTitle(), "黑下");

  // With a text that is neither side, a click plays black and white answers.
  form->NewGame();
  form->ComboBox1->setEditText("?");
  QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(1, 3));
  EXPECT_EQ(BoardRows()[3][1], 'B');
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");
}

TEST_F(Turns, NothingChangesTheBoardWhileTheComputerThinks) {
  form->NewGame();
  form->SpinEdit2->setValue(1);
  form->CheckBox2->setChecked(true);  // pause at every move-score display
  const SearchAnswer c = Expected(*form, kBlack);
  bool acted = false;
  QStringList disabled;
  PauseDriver driver(*form, [&](int pause) {
    if (pause != 2) return true;
    acted = true;
    // The board is busy: a click there does nothing, and the buttons that
    // change the board are off while the continue button works.
    EXPECT_EQ(form->Image1->cursor().shape(), Qt::BusyCursor);
    QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(4, 2));
    for (QPushButton* b : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4, form->BitBtn5}) {
      if (!b->isEnabled()) disabled << b->text();
      QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_TRUE(form->CheckBox1->isEnabled());
    EXPECT_TRUE(form->SpinEdit2->isEnabled());
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    return true;
  });
  form->BitBtn2->click();
  EXPECT_TRUE(acted);
  EXPECT_EQ(disabled.size(), 5);
  EXPECT_EQ(driver.pauses, 5);  // the top level and its four replies
  EXPECT_EQ(BoardRows(), After(kStart6, kBlack, c.x, c.y));
  EXPECT_FALSE(form->ServerSocket1->isListening());
  EXPECT_EQ(form->ComboBox1->currentText(), "白");
  EXPECT_TRUE(form->BitBtn1->isEnabled());
  EXPECT_EQ(form->Image1->cursor().shape(), Qt::ArrowCursor);
}

// The buttons greyed for a turn do not hand the keyboard focus on to the
// next control: keys typed while the computer thinks, sent as a window
// system sends them, must not land in 走方 or the host edit. Afterwards the
// focus is back where it was; one that the user put into 走方 stays there.
TEST_F(Turns, TheFocusStaysOutOfTheSideAndHostWhileTheComputerThinks) {
  struct Case {
    const char* name;
    QWidget* focused;
    std::function<void()> start;
    const char* sideAfter;
  };
  auto clickCell = [&] { QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(3, 1)); };
  const std::vector<Case> cases = {
      {"产生空白盘面, then the board", form->BitBtn1, clickCell, "黑"},
      {"让电脑下子", form->BitBtn2, [&] { QTest::mouseClick(form->BitBtn2, Qt::LeftButton); }, "白"},
      {"PASS", form->BitBtn3, [&] { QTest::mouseClick(form->BitBtn3, Qt::LeftButton); }, "黑"},
      {"电脑对战(Client), then the board", form->BitBtn5, clickCell, "黑"},
      {"a check box", form->CheckBox1, clickCell, "黑"},
  };
  form->SpinEdit2->setValue(0);
  form->CheckBox2->setChecked(true);  // a pause in the turn to type in
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->NewGame();
    form->Edit1->setText("127.0.0.1");
    c.focused->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == c.focused; }));
    QWidget* during = nullptr;
    PauseDriver driver(*form, [&](int) {
      during = QApplication::focusWidget();
      for (char key : std::string("ab 1 ")) QTest::keyClick(form->windowHandle(), key);
      QTest::keyClick(form->windowHandle(), Qt::Key_Return);
      return true;
    });
    c.start();
    EXPECT_EQ(driver.pauses, 1);
    EXPECT_NE(during, form->ComboBox1);
    EXPECT_NE(during, form->ComboBox1->lineEdit());
    EXPECT_NE(during, form->Edit1);
    EXPECT_EQ(form->ComboBox1->currentText(), c.sideAfter);
    EXPECT_EQ(form->windowTitle(), QString(c.sideAfter) + "下");
    EXPECT_EQ(form->Edit1->text(), "127.0.0.1");
    EXPECT_EQ(QApplication::focusWidget(), c.focused);
  }

  // Focus put into 走方 on purpose takes the keys, as before.
  form->NewGame();
  form->ComboBox1->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == form->ComboBox1; }));
  form->ComboBox1->lineEdit()->selectAll();
  PauseDriver driver(*form, [&](int) {
    EXPECT_EQ(QApplication::focusWidget(), form->ComboBox1);
    QTest::keyClick(form->windowHandle(), 'x');
    return true;
  });
  form->BitBtn2->click();
  EXPECT_EQ(driver.pauses, 1);
  EXPECT_EQ(form->ComboBox1->currentText(), "白");  // "x" toggled to white
  EXPECT_EQ(QApplication::focusWidget(), form->ComboBox1);
}

TEST_F(Turns, ClosingDuringAPauseEndsTheLoopAndTheSearch) {
  form->NewGame();
  form->SpinEdit2->setValue(12);  // far too deep to finish
  form->CheckBox4->setChecked(false);
  form->CheckBox3->setChecked(true);
  char before[kBoardBytes];
  std::memcpy(before, Board, kBoardBytes);
  PauseDriver driver(*form, [&](int) {
    form->close();
    return false;
  });
  bool returned = false;
  QTimer::singleShot(0, [&] {
    form->BitBtn2->click();
    returned = true;
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(10000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(form->Closing());
  EXPECT_FALSE(form->TurnRunning());
  EXPECT_EQ(driver.pauses, 1);
  EXPECT_EQ(std::memcmp(before, Board, kBoardBytes), 0);
}

}  // namespace
}  // namespace reversi::test

namespace reversi::test {
namespace {

// A close in the middle of a deep search with nothing to show, of the flash,
// or of the message box for a refused click ends the loop promptly too.
TEST(Closing, EndsWhateverRuns) {
  struct Case {
    const char* name;
    int size, depth, closeAfterMs;
    bool refusedClick;
  };
  const Case cases[] = {
      {"deep search", 8, 20, 300, false},
      {"flash", 4, 0, 150, false},
      {"message box", 6, 1, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = ShowWindow();
    form->SpinEdit1->setValue(c.size);
    form->NewGame();
    form->SpinEdit2->setValue(c.depth);
    QTimer::singleShot(0, [&] {
      if (c.refusedClick)
        QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, {5, 5});
      else
        form->BitBtn2->click();
    });
    QTimer::singleShot(c.closeAfterMs, [&] { form->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(form->Closing());
    EXPECT_FALSE(form->TurnRunning());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace
}  // namespace reversi::test
