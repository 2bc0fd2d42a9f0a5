// The window: its controls, the start state, drawing, the side-to-move rule,
// the pause, and searches run on the window's own state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "WindowTestSupport.h"
#include "ui/Application.h"

namespace reversi::test {
namespace {

struct Control {
  const char* name;
  QWidget* widget;
  const char* kind;  // Qt class standing in for the control
  QRect geometry;
  QString text;
  bool visible;
  int tabOrder;  // -1: takes no focus
};

QString TextOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* s = qobject_cast<QSpinBox*>(w)) return QString::number(s->value());
  return {};
}

TEST(Window, EveryControlInPlace) {
  auto form = ShowWindow();
  TForm1& f = *form;
  const std::vector<Control> controls = {
      {"Image1", f.Image1, "TImage", {10, 10, 500, 500}, "", true, -1},
      {"Label1", f.Label1, "QLabel", {530, 10, 48, 15}, "游戏格数", true, -1},
      {"Label2", f.Label2, "QLabel", {530, 90, 24, 15}, "走方", true, -1},
      {"Label3", f.Label3, "QLabel", {530, 140, 48, 15}, "思考层数", true, -1},
      {"Label4", f.Label4, "QLabel", {530, 420, 59, 15}, "对方主机IP", true, -1},
      {"Label5", f.Label5, "QLabel", {664, 216, 24, 15}, "评估", true, -1},
      {"Label6", f.Label6, "QLabel", {536, 296, 55, 15}, "思考时间=", true, -1},
      {"Label7", f.Label7, "QLabel", {536, 312, 55, 15}, "思考盘数=", true, -1},
      {"SpeedButton1", f.SpeedButton1, "QPushButton", {648, 264, 57, 22}, "继续", false, -1},
      {"Label8", f.Label8, "QLabel", {536, 512, 172, 14}, "reversi.example.org", true, -1},
      {"SpinEdit1", f.SpinEdit1, "QSpinBox", {600, 10, 81, 24}, "6", true, 0},
      {"BitBtn1", f.BitBtn1, "QPushButton", {530, 50, 151, 31}, "产生空白盘面", true, 1},
      {"ComboBox1", f.ComboBox1, "QComboBox", {600, 90, 81, 23}, "黑", true, 2},
      {"BitBtn2", f.BitBtn2, "QPushButton", {530, 170, 161, 31}, "让电脑下子", true, 3},
      {"CheckBox1", f.CheckBox1, "QCheckBox", {530, 210, 121, 21}, "追踪电脑思考过程", true, 4},
      {"BitBtn3", f.BitBtn3, "QPushButton", {530, 328, 161, 31}, "PASS", true, 5},
      {"SpinEdit2", f.SpinEdit2, "QSpinBox", {600, 140, 81, 24}, "6", true, 6},
      {"BitBtn4", f.BitBtn4, "QPushButton", {530, 370, 161, 31}, "电脑对战(Server)", true, 7},
      {"BitBtn5", f.BitBtn5, "QPushButton", {530, 470, 161, 31}, "电脑对战(Client)", true, 8},
      {"Edit1", f.Edit1, "QLineEdit", {530, 440, 161, 23}, "127.0.0.1", true, 9},
      {"CheckBox2", f.CheckBox2, "QCheckBox", {634, 234, 95, 21}, "显示走法评分", true, 10},
      {"CheckBox3", f.CheckBox3, "QCheckBox", {530, 234, 95, 21}, "显示各点评分", true, 11},
      {"CheckBox4", f.CheckBox4, "QCheckBox", {528, 264, 97, 17}, "ABCut", true, 12},
  };
  std::vector<QWidget*> focusable(13, nullptr);
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.widget, nullptr);
    EXPECT_TRUE(c.widget->inherits(c.kind));
    EXPECT_EQ(c.widget->parentWidget(), &f);
    if (qobject_cast<QLabel*>(c.widget)) {
      // A label sizes itself to its text: the stored size, or the few pixels
      // more that the text takes in the font at hand.
      EXPECT_EQ(c.widget->pos(), c.geometry.topLeft());
      EXPECT_EQ(c.widget->height(), c.geometry.height());
      EXPECT_GE(c.widget->width(), c.geometry.width());
      EXPECT_LE(c.widget->width(), c.geometry.width() + 3);
    } else {
      EXPECT_EQ(c.widget->geometry(), c.geometry);
    }
    if (c.widget != f.Image1) {
      EXPECT_EQ(TextOf(c.widget), c.text);
    }
    EXPECT_EQ(c.widget->isVisible(), c.visible);
    EXPECT_TRUE(c.widget->isEnabled());
    EXPECT_EQ(c.tabOrder >= 0, (c.widget->focusPolicy() & Qt::TabFocus) != 0);
    if (c.tabOrder >= 0) focusable[c.tabOrder] = c.widget;
  }
  // The focus chain visits the thirteen controls in their tab order.
  QWidget* w = f.SpinEdit1;
  for (int i = 1; i < 13; ++i) {
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus) || w->parentWidget() != &f);
    EXPECT_EQ(w, focusable[i]) << "tab stop " << i;
  }
  EXPECT_FALSE(f.Label8->text().isEmpty());
  EXPECT_TRUE(f.Label8->font().bold());
  EXPECT_EQ(f.Label8->font().pixelSize(), 12);
  EXPECT_EQ(f.font().pixelSize(), 12);
  EXPECT_TRUE(f.font().families().contains("細明體"));

  // Ranges and the rest of the stored state.
  EXPECT_EQ(f.SpinEdit1->minimum(), 4);
  EXPECT_EQ(f.SpinEdit1->maximum(), 20);
  EXPECT_EQ(f.SpinEdit2->minimum(), 0);
  EXPECT_EQ(f.SpinEdit2->maximum(), 20);
  EXPECT_TRUE(f.ComboBox1->isEditable());
  ASSERT_EQ(f.ComboBox1->count(), 2);
  EXPECT_EQ(f.ComboBox1->itemText(0), "黑");
  EXPECT_EQ(f.ComboBox1->itemText(1), "白");
  EXPECT_FALSE(f.CheckBox1->isChecked());
  EXPECT_FALSE(f.CheckBox2->isChecked());
  EXPECT_FALSE(f.CheckBox3->isChecked());
  EXPECT_TRUE(f.CheckBox4->isChecked());
  EXPECT_EQ(f.SpeedButton1->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(f.ClientSocket1->state(), QAbstractSocket::UnconnectedState);
  EXPECT_FALSE(f.ServerSocket1->isListening());
  // Every control fits in the client area.
  for (const Control& c : controls) EXPECT_TRUE(f.rect().contains(c.widget->geometry())) << c.name;
}

TEST(Window, StartState) {
  auto form = ShowWindow();
  EXPECT_EQ(form->windowTitle(), "黑白棋");
  EXPECT_EQ(BoardSize, 6);
  EXPECT_EQ(CellCount, 36);
  EXPECT_EQ(BoardRows(),
            (std::vector<std::string>{"......", "......", "..BW..", "..WB..", "......", "......"}));
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Directions[i].dx, kDirections[i].dx);
    EXPECT_EQ(Directions[i].dy, kDirections[i].dy);
  }
  // Centred on the screen.
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_LE(std::abs(form->frameGeometry().center().x() - screen.center().x()), 2);
  EXPECT_LE(std::abs(form->frameGeometry().center().y() - screen.center().y()), 2);
}

TEST(Window, NewGameTakesTheSizeAndKeepsTheReadouts) {
  auto form = ShowWindow();
  form->setWindowTitle("黑胜4");
  form->SpinEdit1->setValue(8);
  EXPECT_EQ(BoardSize, 6);  // changing the size alone does nothing
  form->ComboBox1->setEditText("白");
  form->BitBtn1->click();
  EXPECT_EQ(BoardSize, 8);
  EXPECT_EQ(CellCount, 64);
  EXPECT_EQ(Board[CellIndex(3, 3)], kBlack);
  EXPECT_EQ(Board[CellIndex(4, 3)], kWhite);
  EXPECT_EQ(Board[CellIndex(3, 4)], kWhite);
  EXPECT_EQ(Board[CellIndex(4, 4)], kBlack);
  EXPECT_EQ(form->ComboBox1->currentText(), "黑");
  EXPECT_EQ(form->windowTitle(), "黑胜4");
  // A value set out of range is pulled to the nearer bound.
  form->SpinEdit1->setValue(99);
  EXPECT_EQ(form->SpinEdit1->value(), 20);
  form->SpinEdit1->setValue(3);
  EXPECT_EQ(form->SpinEdit1->value(), 4);
}

TEST(Window, SideToMoveIsTheComboText) {
  auto form = ShowWindow();
  struct Case {
    const char* text;
    char side;
    const char* toggled;
  };
  const Case cases[] = {
      {"白", kWhite, "黑"},  {"黑", kBlack, "白"},    {"", kBlack, "白"},     {"白 ", kBlack, "白"},
      {" 白", kBlack, "白"}, {"white", kBlack, "白"}, {"白白", kBlack, "白"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    form->ComboBox1->setEditText(QString::fromUtf8(c.text));
    EXPECT_EQ(form->SideToMove(), c.side);
    form->ToggleSide();
    EXPECT_EQ(form->ComboBox1->currentText(), QString::fromUtf8(c.toggled));
  }
}

// ---------------------------------------------------------------- drawing

QRgb Pixel(TForm1& form, int x, int y) { return form.Image1->Picture().pixel(x, y) & 0xFFFFFF; }
constexpr QRgb kYellowPx = 0xFFFF00, kBlackPx = 0x000000, kBluePx = 0x0000FF, kWhitePx = 0xFFFFFF;

TEST(Drawing, GridFrameAndStonesPixelExact) {
  auto form = ShowWindow();
  for (int n : {6, 18, 4, 20}) {
    SCOPED_TRACE(n);
    form->SpinEdit1->setValue(n);
    form->NewGame();
    const int w = 500 / n;
    const int grid = w * n;
    // Grid lines at every multiple of w up to w*n; between them, background.
    for (int i = 0; i <= n; ++i) {
      const int at = i * w;
      if (at < 2 || at > 497) continue;  // under the frame or off the picture
      EXPECT_EQ(Pixel(*form, at, 40 % w + 2 + w), kBlackPx) << "vertical line " << i;
      EXPECT_EQ(Pixel(*form, 40 % w + 2 + w, at), kBlackPx) << "horizontal line " << i;
      if (at + 1 < 498) {
        EXPECT_EQ(Pixel(*form, at + 1, w + 3), kYellowPx);
      }
      EXPECT_EQ(Pixel(*form, at - 1, w + 3), kYellowPx);
    }
    // A line stops one pixel short of its end point w*n.
    if (grid < 498) {
      EXPECT_EQ(Pixel(*form, w, grid - 1), kBlackPx);
      EXPECT_EQ(Pixel(*form, w, grid), kBlackPx);  // the last horizontal line
      EXPECT_EQ(Pixel(*form, w, grid + 1), kYellowPx);
      EXPECT_EQ(Pixel(*form, grid + 1, w + 3), kYellowPx);  // the unused strip
      EXPECT_EQ(Pixel(*form, 497, 497), kYellowPx);
    }
    // The frame: the two outermost pixels on every side are blue.
    for (int p : {0, 1, 250, 498, 499}) {
      for (int edge : {0, 1, 498, 499}) {
        EXPECT_EQ(Pixel(*form, edge, p), kBluePx) << edge << "," << p;
        EXPECT_EQ(Pixel(*form, p, edge), kBluePx) << p << "," << edge;
      }
    }
    EXPECT_NE(Pixel(*form, 2, 250), kBluePx);
    // A stone's box is w - 4 pixels wide, 2 pixels inside the cell's lines.
    const int k = n / 2 - 1;
    const int cy = k * w + w / 2;
    int left = -1, right = -1;
    for (int x = k * w; x < (k + 1) * w; ++x)
      if (Pixel(*form, x, cy) == kBlackPx && x != k * w) {
        if (left < 0) left = x;
        right = x;
      }
    EXPECT_EQ(left, k * w + 2);
    EXPECT_EQ(right - left + 1, w - 4);
    // A white stone: white inside, black outline, background round it.
    const int wx = (k + 1) * w, wy = k * w;
    EXPECT_EQ(Pixel(*form, wx + w / 2, wy + w / 2), kWhitePx);
    EXPECT_EQ(Pixel(*form, wx + 2, wy + w / 2), kBlackPx);
    EXPECT_EQ(Pixel(*form, wx + 1, wy + w / 2), kYellowPx);
    EXPECT_EQ(Pixel(*form, wx + w - 3, wy + w / 2), kBlackPx);
    EXPECT_EQ(Pixel(*form, wx + w - 2, wy + w / 2), kYellowPx);
    EXPECT_EQ(Pixel(*form, wx + 3, wy + 3), kYellowPx);  // outside the circle
  }
}

TEST(Drawing, OtherCodesAreBlackAndOuterCellsAreNotDrawn) {
  auto form = ShowWindow();
  form->SpinEdit1->setValue(8);
  form->NewGame();
  form->SpinEdit1->setValue(6);
  form->NewGame();
  // Stones of the 8 x 8 game stay in the array outside the 6 x 6 area.
  Board[CellIndex(6, 6)] = kBlack;
  Board[CellIndex(0, 0)] = 'X';
  form->DrawBoard();
  const int w = 83;
  EXPECT_EQ(Pixel(*form, w / 2, w / 2), kBlackPx);
  EXPECT_EQ(Pixel(*form, 6 * w / 2 + 200, 6 * w / 2 + 200), kYellowPx);
  EXPECT_EQ(Pixel(*form, 497, 497), kYellowPx);
}

// ---------------------------------------------------------------- the pause

TEST(Pause, EndedByAKeyOrTheButtonButNotByAnEarlierKey) {
  auto form = ShowWindow();
  form->BitBtn1->setFocus();
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"key", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_A); }},
      {"button", [&] { QTest::mouseClick(form->SpeedButton1, Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(form->BitBtn1, Qt::Key_B);  // before the pause: does not count
    EXPECT_EQ(ContinueFlag, 1);
    bool sawButton = false;
    int step = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (++step == 5) sawButton = form->SpeedButton1->isVisible();
      if (step == 10) c.end();
    });
    tick.start(5);
    form->WaitForContinue();
    tick.stop();
    EXPECT_EQ(ContinueFlag, 1);  // ended by the key or the click, which set the flag
    EXPECT_TRUE(sawButton);
    EXPECT_GE(step, 10);  // the earlier key did not end it
    EXPECT_FALSE(form->SpeedButton1->isVisible());
  }
}

// A key reaches the program either straight at the focused control (as the
// tests hand it) or, as from a window system, at the top-level window, which
// hands it on to the control. Both ways the window sees it once, first, and
// the control still acts on it once.
TEST(Pause, TheKeyStillReachesTheFocusedControl) {
  auto form = ShowWindow();
  struct Path {
    const char* name;
    std::function<void(QWidget*, Qt::Key)> press;
  };
  const std::vector<Path> paths = {
      {"to the control", [](QWidget* focused, Qt::Key key) { QTest::keyClick(focused, key); }},
      {"through the window", [&](QWidget*, Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    form->SpinEdit2->setValue(6);
    form->SpinEdit2->setFocus();
    ASSERT_TRUE(WaitUntil([&] {
      return QApplication::focusWidget() == form->SpinEdit2 ||
             form->SpinEdit2->isAncestorOf(QApplication::focusWidget());
    }));
    ContinueFlag = 0;
    path.press(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_EQ(form->SpinEdit2->value(), 7);  // one step: the key came once
    form->CheckBox1->setChecked(false);
    form->CheckBox1->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == form->CheckBox1; }));
    ContinueFlag = 0;
    path.press(form->CheckBox1, Qt::Key_Space);
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_TRUE(form->CheckBox1->isChecked());
    // A modifier alone is a key too.
    ContinueFlag = 0;
    path.press(form->CheckBox1, Qt::Key_Shift);
    EXPECT_EQ(ContinueFlag, 1);
  }
}

TEST(Pause, AKeyThroughTheWindowEndsItWhereverTheFocusIs) {
  auto form = ShowWindow();
  QWidget* const focus[] = {form->CheckBox2, form->ComboBox1, form->Edit1, form->SpinEdit2, nullptr};
  for (QWidget* w : focus) {
    SCOPED_TRACE(w ? w->metaObject()->className() : "no focus");
    if (w) {
      w->setFocus();
      ASSERT_TRUE(WaitUntil(
          [&] { return QApplication::focusWidget() == w || w->isAncestorOf(QApplication::focusWidget()); }));
    } else if (QApplication::focusWidget()) {
      QApplication::focusWidget()->clearFocus();
    }
    int step = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (++step == 3) QTest::keyClick(form->windowHandle(), Qt::Key_F12);
      if (step == 1000) form->SpeedButton1->click();  // the key was missed
    });
    tick.start(5);
    form->WaitForContinue();
    tick.stop();
    EXPECT_EQ(step, 3);  // ended by that key, not later
    EXPECT_FALSE(form->SpeedButton1->isVisible());
  }
  // A key in a message box of the program is not a key of the main window.
  ContinueFlag = 0;
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box->windowHandle(), Qt::Key_A);
    box->accept();
  });
  form->ShowMessage("x");
  EXPECT_EQ(ContinueFlag, 0);
}

// ---------------------------------------------------------------- searches on the window

const std::vector<std::string> kExample14 = {
    ".....W", "....W.", ".BBWB.", "W.BWB.", "WWWBBW", "WWBBBB",
};

TEST(WindowSearch, LeavesTheBoardAndWritesTheReadouts) {
  auto form = ShowWindow();
  SetPosition(*form, kExample14);
  // Stones of an earlier game outside the area must survive too.
  Board[CellIndex(19, 19)] = kWhite;
  char before[kBoardBytes];
  std::memcpy(before, Board, kBoardBytes);
  form->SpinEdit2->setValue(3);
  struct Case {
    bool cut;
    int x, y, value;
    int64_t leaves;
  };
  for (const Case& c : {Case{false, 5, 3, -7, 949}, Case{true, 1, 3, -10, 192}}) {
    BoardsThought = 0;
    int32_t x = 9, y = 9;
    const int32_t v =
        c.cut ? form->CutSearch(3, kBlack, x, y, -kTopBound, kTopBound) : form->FullSearch(3, kBlack, x, y);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(BoardsThought, c.leaves);
    EXPECT_EQ(std::memcmp(before, Board, kBoardBytes), 0);
    EXPECT_EQ(form->Label7->text(), QString("思考盘数=%1").arg(c.leaves));
    EXPECT_EQ(form->windowTitle(), "电脑思考 100%");
  }
}

TEST(WindowSearch, CheckBoxTickedDuringAPauseTakesEffectAtTheNextTest) {
  auto form = ShowWindow();
  SetPosition(*form, {"......", "......", "..BW..", "..WB..", "......", "......"});
  char before[kBoardBytes];
  std::memcpy(before, Board, kBoardBytes);
  form->CheckBox2->setChecked(true);
  std::vector<QRgb> scoreCorner;
  PauseDriver driver(*form, [&](int pause) {
    // Blue behind "Score = " at the top left marks a leaf display.
    scoreCorner.push_back(form->Image1->Picture().pixel(6, 6) & 0xFFFFFF);
    if (pause == 1) {
      form->CheckBox3->setChecked(true);
      form->CheckBox2->setChecked(false);
    } else {
      form->CheckBox3->setChecked(false);
    }
    return true;
  });
  int32_t x, y;
  BoardsThought = 0;
  form->FullSearch(1, kBlack, x, y);
  EXPECT_EQ(driver.pauses, 2);
  ASSERT_EQ(scoreCorner.size(), 2u);
  EXPECT_EQ(scoreCorner[0], kYellowPx);  // a move-score display of the first reply
  EXPECT_EQ(scoreCorner[1], kBluePx);    // the next leaf showed its cell scores
  EXPECT_EQ(std::memcmp(before, Board, kBoardBytes), 0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 3);
}

// ---------------------------------------------------------------- placement

TEST(Placement, CentredAndNeverOffTheFreeArea) {
  struct Case {
    const char* name;
    QRect area;
    QSize frame;
    QPoint topLeft;
  };
  const Case cases[] = {
      {"fits", {0, 0, 1600, 1200}, {747, 574}, {426, 313}},
      {"fits beside a panel", {100, 30, 1500, 1170}, {747, 574}, {476, 328}},
      {"just fits", {0, 0, 747, 574}, {747, 574}, {0, 0}},
      {"too wide", {0, 0, 640, 1200}, {747, 574}, {0, 313}},
      {"too tall", {0, 0, 1600, 480}, {747, 574}, {426, 0}},
      {"too large beside a panel", {50, 40, 400, 300}, {747, 574}, {50, 40}},
      {"a screen left of the first", {-1280, 0, 1280, 1024}, {747, 574}, {-1014, 225}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowPlacement(c.area, c.frame), c.topLeft);
  }
  // The window itself, on the screen at hand (at a scale factor of 2 the
  // offscreen screen is smaller than the window).
  auto form = ShowWindow();
  const QRect area = form->screen()->availableGeometry();
  const QRect frame = form->frameGeometry();
  EXPECT_EQ(frame.topLeft(), WindowPlacement(area, frame.size()));
  EXPECT_TRUE(area.contains(frame.topLeft()));
}

// ---------------------------------------------------------------- Qt's own texts

TEST(QtTexts, ReadChinese) {
  auto* app = dynamic_cast<ReversiApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->QtTranslationLoaded());
  // A refused connection, as a match client meets it.
  QTcpServer gone;
  ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
  const quint16 port = gone.serverPort();
  gone.close();
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(socket.waitForConnected(5000));
  EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
  EXPECT_EQ(socket.errorString(), "连接被拒绝");
  // The button of the program's message box.
  auto form = ShowWindow();
  QString button;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    button = box->button(QMessageBox::Ok)->text();
    box->accept();
  });
  form->ShowMessage("无法下这里");
  EXPECT_EQ(button, "确定");
}

TEST(Client, NoHostIsSaidPlainly) {
  auto form = ShowWindow();
  for (const char* host : {"", "   "}) {
    SCOPED_TRACE(host);
    form->Edit1->setText(host);
    MessageBoxCloser boxes;
    form->BitBtn5->click();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.texts.isEmpty(); }));
    EXPECT_EQ(boxes.texts, QStringList{"连接端口 1000 失败：没有填写对方主机IP"});
    EXPECT_EQ(form->ClientSocket1->state(), QAbstractSocket::UnconnectedState);
  }
}

// ---------------------------------------------------------------- high-density screens

// The picture at the screen's device pixel ratio r, probed at device pixels:
// the same board as at ratio 1, each window pixel r x r device pixels, and
// the stones drawn at the finer pixels instead of enlarged.
TEST(HighDpi, PictureAtTheScreensRatio) {
  auto form = ShowWindow();
  const qreal ratio = form->Image1->devicePixelRatioF();
  ASSERT_EQ(ratio, form->screen()->devicePixelRatio());
  ASSERT_EQ(ratio, std::floor(ratio)) << "the probes below need a whole ratio";
  const int r = static_cast<int>(ratio);
  const QImage& picture = form->Image1->Picture();
  EXPECT_EQ(picture.devicePixelRatio(), ratio);
  ASSERT_EQ(picture.size(), QSize(500 * r, 500 * r));
  auto px = [&](int x, int y) { return picture.pixel(x, y) & 0xFFFFFF; };
  constexpr QRgb yellow = 0xFFFF00, black = 0x000000, blue = 0x0000FF, white = 0xFFFFFF;
  const int w = 83;
  // A grid line one window pixel wide: r device pixels.
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    const int at = i * w * r, across = (w / 2) * r;
    EXPECT_EQ(px(at - 1, across), yellow);
    for (int d = 0; d < r; ++d) {
      EXPECT_EQ(px(at + d, across), black);
      EXPECT_EQ(px(across, at + d), black);
    }
    EXPECT_EQ(px(at + r, across), yellow);
  }
  // The frame: the two outermost window pixels on each side.
  for (int d = 0; d < 2 * r; ++d) {
    EXPECT_EQ(px(d, 250 * r), blue);
    EXPECT_EQ(px(500 * r - 1 - d, 250 * r), blue);
    EXPECT_EQ(px(250 * r, d), blue);
    EXPECT_EQ(px(250 * r, 500 * r - 1 - d), blue);
  }
  EXPECT_NE(px(2 * r, 250 * r), blue);
  // Black stone at (2,2) and white at (3,2): the box 2 window pixels inside
  // the cell, w - 4 wide, across the middle row of the stone. On finer
  // pixels the edge is smoothed, so a dark pixel counts as the outline.
  const int row = (2 * w + w / 2) * r;
  auto dark = [&](int x) { return qGray(px(x, row)) < 128; };
  int left = -1, right = -1;
  for (int x = (2 * w + 1) * r; x < 3 * w * r; ++x)
    if (dark(x)) {
      if (left < 0) left = x;
      right = x;
    }
  EXPECT_EQ(left, (2 * w + 2) * r);
  EXPECT_EQ(right, (3 * w - 2) * r - 1);
  EXPECT_EQ(px((2 * w + w / 2) * r, row), black);
  EXPECT_EQ(px((3 * w + w / 2) * r, row), white);
  EXPECT_TRUE(dark((3 * w + 2) * r));  // the white stone's outline
  EXPECT_FALSE(dark((3 * w + 2) * r - 1));
  if (r > 1) {
    // Along the round edge, blocks of r x r device pixels differ inside:
    // the stone was drawn at device pixels, not at window pixels enlarged.
    int mixed = 0;
    for (int y = 2 * w * r; y < 3 * w * r; y += r)
      for (int x = 2 * w * r; x < 3 * w * r; x += r) {
        const QRgb first = px(x, y);
        bool same = true;
        for (int dy = 0; dy < r; ++dy)
          for (int dx = 0; dx < r; ++dx) same = same && px(x + dx, y + dy) == first;
        if (!same) ++mixed;
      }
    EXPECT_GT(mixed, 50);
  }
  // Clicks are in window pixels: the middle of cell (1,3) plays there.
  QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(w + w / 2, 3 * w + w / 2));
  EXPECT_EQ(BoardRows()[3][1], 'B');
}

// At any device pixel ratio, whole or not (1.5 among the runs), every grid
// line is the same number of device pixels wide, as wide as one window pixel
// rounds to, and starts within a device pixel of its place; the frame is as
// wide on every side. Probed along a row and a column of the first cells,
// which hold no stone.
TEST(HighDpi, GridLinesOfOneWidthAtAnyRatio) {
  auto form = ShowWindow();
  const qreal ratio = form->Image1->devicePixelRatioF();
  const int line = std::max(1, qRound(ratio));
  const int frame = std::max(2, qRound(2 * ratio));
  for (int n : {6, 4, 7, 18, 20}) {
    SCOPED_TRACE(testing::Message() << n << "x" << n << " at ratio " << ratio);
    form->SpinEdit1->setValue(n);
    form->NewGame();
    const QImage& picture = form->Image1->Picture();
    ASSERT_EQ(picture.devicePixelRatio(), ratio);
    const int size = picture.width();
    ASSERT_EQ(picture.height(), size);
    const int w = 500 / n;
    const int across = qRound((w / 2) * ratio);  // through the first row or column of cells
    // The runs of one colour along a row (or a column) of device pixels.
    struct Run {
      int start, length;
    };
    auto runs = [&](bool alongRow, QRgb colour) {
      std::vector<Run> found;
      for (int i = 0; i < size; ++i) {
        const QRgb px = (alongRow ? picture.pixel(i, across) : picture.pixel(across, i)) & 0xFFFFFF;
        if (px != colour) continue;
        if (!found.empty() && found.back().start + found.back().length == i)
          ++found.back().length;
        else
          found.push_back({i, 1});
      }
      return found;
    };
    for (bool alongRow : {true, false}) {
      SCOPED_TRACE(alongRow ? "vertical lines, along a row" : "horizontal lines, down a column");
      // Lines under the frame, beside it or off the picture are left out.
      auto clear = [&](qreal start) { return start >= frame + 1 && start + line + 1 <= size - frame; };
      std::vector<int> places;
      for (int i = 0; i <= n; ++i)
        if (clear(i * w * ratio)) places.push_back(i * w);
      std::vector<Run> lines = runs(alongRow, 0x000000);
      lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const Run& r) { return !clear(r.start); }),
                  lines.end());
      ASSERT_EQ(lines.size(), places.size());
      for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].length, line) << "line at window pixel " << places[k];
        EXPECT_LE(std::abs(lines[k].start - places[k] * ratio), 1.0) << "line at window pixel " << places[k];
      }
      const std::vector<Run> blue = runs(alongRow, 0x0000FF);
      ASSERT_EQ(blue.size(), 2u);
      EXPECT_EQ(blue[0].start, 0);
      EXPECT_EQ(blue[0].length, frame);
      EXPECT_EQ(blue[1].start + blue[1].length, size);
      EXPECT_EQ(blue[1].length, frame);
    }
  }
}

// Moved to a screen of another density, the picture is drawn again at that
// density, stones and the numbers over them included; back on the first
// screen it is the same picture as before, pixel for pixel.
TEST(HighDpi, PictureDrawnAgainAtANewRatio) {
  auto form = ShowWindow();
  form->SpinEdit2->setValue(0);
  form->CheckBox2->setChecked(true);
  const qreal here = form->Image1->devicePixelRatioF();
  const qreal other = here == 1.0 ? 2.0 : 1.0;
  bool checked = false;
  PauseDriver driver(*form, [&](int) {
    checked = true;
    const QImage before = form->Image1->Picture().copy();
    form->Image1->MakePicture(other);
    const QImage& moved = form->Image1->Picture();
    EXPECT_EQ(moved.devicePixelRatio(), other);
    EXPECT_EQ(moved.size(), QSize(500, 500) * other);
    // The scores over the board: a number on blue where (1,3) was scored,
    // and the stone that black's (3,1) put there.
    auto at = [&](const QImage& image, int x, int y) {
      const qreal k = image.devicePixelRatio();
      return image.pixel(static_cast<int>(x * k), static_cast<int>(y * k)) & 0xFFFFFF;
    };
    for (const QImage* image : {&before, &moved}) {
      EXPECT_EQ(at(*image, 3 * 83 + 41, 83 + 41), 0x000000u);
      EXPECT_EQ(at(*image, 2 * 83 + 41, 83 + 41), 0x0000FFu);  // the box's corner
    }
    // Painting on the screen at hand makes it at that ratio again.
    form->Image1->repaint();
    const QImage& back = form->Image1->Picture();
    EXPECT_EQ(back.devicePixelRatio(), here);
    EXPECT_EQ(back, before);
    return true;
  });
  QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(3 * 83 + 41, 83 + 41));
  EXPECT_TRUE(checked);
  EXPECT_EQ(driver.pauses, 1);
  EXPECT_EQ(form->windowTitle(), "黑下");
}

}  // namespace
}  // namespace reversi::test
