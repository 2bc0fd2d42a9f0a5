// Computer moves in the window with the cut search on several threads: the
// same move, value and leaf count as on one thread; a display ticked or the
// depth changed in the middle of a search showing exactly what the
// cell-by-cell search shows; and a close during a deep search ending every
// worker.
#include <dirent.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <chrono>
#include <cstring>

#include "TestAnswers.h"
#include "WindowTestSupport.h"
#include "engine/kernel/KernelChoice.h"
#include "engine/threads/Workers.h"

namespace reversi::test {
namespace {

const std::vector<std::string> kMid8 = {"........", "..W.....", "..WWB...", ".BBWBW..",
                                        "..BWWB..", "..WBBB..", "...W....", "........"};

// Sets the window's thread count for the next searches, and puts the old
// setting back at the end.
class ThreadSetting {
 public:
  ThreadSetting() : had_(qEnvironmentVariableIsSet("REVERSI_THREADS")), old_(qgetenv("REVERSI_THREADS")) {}
  ~ThreadSetting() {
    if (had_)
      qputenv("REVERSI_THREADS", old_);
    else
      qunsetenv("REVERSI_THREADS");
  }
  void Set(int threads) { qputenv("REVERSI_THREADS", QByteArray::number(threads)); }

 private:
  bool had_;
  QByteArray old_;
};

struct Turn {
  QString label5, label7;
  std::vector<std::string> board;
};

Turn ComputerTurn(TForm1& form, const std::vector<std::string>& rows, int depth) {
  SetPosition(form, rows);
  form.SpinEdit2->setValue(depth);
  form.BitBtn2->click();
  return {form.Label5->text(), form.Label7->text(), BoardRows()};
}

TEST(ThreadedTurns, SameMoveValueAndCountAsOneThread) {
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut search" : "full search");
    ThreadSetting setting;
    auto form = ShowWindow();
    form->CheckBox4->setChecked(cut);
    // The answer of the one-thread kernel, which the cell-by-cell tests tie
    // to the definition.
    char board[kBoardBytes] = {};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) board[CellIndex(x, y)] = kMid8[y][x] == '.' ? kEmpty : kMid8[y][x];
    const int32_t depth = cut ? 7 : 5;
    const SubtreeQuestion q = TopQuestion(board, 8, depth, kBlack);
    const SearchAnswer kernel = cut ? FastKernelFor(8)->Cut(q, nullptr, nullptr)
                                    : FastKernelFor(8)->FullEveryLeaf(q, nullptr, nullptr);
    const int32_t x = kernel.x, y = kernel.y, value = kernel.value;
    const int64_t leaves = kernel.leaves;
    ASSERT_NE(x, -1);

    setting.Set(1);
    const Turn one = ComputerTurn(*form, kMid8, depth);
    setting.Set(8);
    const Turn eight = ComputerTurn(*form, kMid8, depth);
    EXPECT_EQ(one.label5, QStringLiteral("评估:") + QString::number(value));
    EXPECT_EQ(one.label7, QStringLiteral("思考盘数=") + QString::number(leaves));
    EXPECT_EQ(eight.label5, one.label5);
    EXPECT_EQ(eight.label7, one.label7);
    EXPECT_EQ(eight.board, one.board);
    EXPECT_EQ(one.board[y][x], 'B');
  }
}

// The cell-by-cell search on the same position, with the move-score
// display switched on at a given progress count and off at its first
// showing: the position that showing is of.
class TickingHost : public SearchHost {
 public:
  TickingHost(SearchSettings& settings, const char* board, int32_t tickAt)
      : settings_(settings), board_(board), tickAt_(tickAt) {}
  void Progress(int32_t counter, int32_t) override {
    if (counter == tickAt_) settings_.moveScores = true;
  }
  void TraceDraw() override {}
  void ShowCells(int32_t, const int32_t*) override {}
  void ShowMoveScores(const MoveScoreMark*, int32_t) override {
    ++shown;
    if (shown == 1) std::memcpy(firstBoard, board_, kBoardBytes);
    settings_.moveScores = false;
  }
  void Pause() override {}
  void Pump() override {}
  bool Stopped() override { return false; }
  int shown = 0;
  char firstBoard[kBoardBytes];

 private:
  SearchSettings& settings_;
  const char* board_;
  int32_t tickAt_;
};

// The cut search of board for black at depth, cell by cell at the top
// level and the 8 x 8 kernel below where it may take over, with host's
// displays and settings: what the window's turn must match.
SearchAnswer CutOnHost(char* board, SearchHost& host, const SearchSettings& settings, int32_t depth) {
  int32_t cellScore[kBoardBytes];
  SearchAnswer a;
  Pacer pacer(&host);
  SearchContext ctx(board, 8, 64, cellScore, &a.leaves, &settings);
  ctx.host = &host;
  ctx.pacer = &pacer;
  ctx.kernel = FastKernelFor(8);
  a.value = CutSearch(ctx, depth, kBlack, a.x, a.y, TopCutBound(kBlack), -TopCutBound(kBlack));
  return a;
}

// The window after its turn shows the answer: value, leaves and black's
// stone on the chosen cell.
void ExpectWindowShows(TForm1& form, const SearchAnswer& a) {
  EXPECT_EQ(form.Label5->text(), QStringLiteral("评估:") + QString::number(a.value));
  EXPECT_EQ(form.Label7->text(), QStringLiteral("思考盘数=") + QString::number(a.leaves));
  ASSERT_GE(a.x, 0);
  EXPECT_EQ(BoardRows()[a.y][a.x], 'B');
}

TEST(ThreadedTurns, DisplayTickedMidSearchShowsWhatCellByCellShows) {
  ThreadSetting setting;
  setting.Set(8);
  const int32_t depth = 7, tickAt = 40;
  auto form = ShowWindow();
  SetPosition(*form, kMid8);

  char board[kBoardBytes];
  std::memcpy(board, Board, kBoardBytes);
  SearchSettings settings;
  settings.progressDepth = depth;
  TickingHost host(settings, board, tickAt);
  const SearchAnswer a = CutOnHost(board, host, settings, depth);
  ASSERT_EQ(host.shown, 1);

  // The same in the window: the box is ticked by an event that runs right
  // after the progress caption of cell tickAt, and cleared at the pause.
  form->SpinEdit2->setValue(depth);
  const QString tickCaption =
      QStringLiteral("电脑思考 ") + QString::fromStdString(ProgressPercent(tickAt, 64)) + QStringLiteral("%");
  int captions = 0;
  QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(), [&](const QString& title) {
    if (!title.startsWith(QStringLiteral("电脑思考 "))) return;
    if (++captions == tickAt) {
      EXPECT_EQ(title, tickCaption);
      QTimer::singleShot(0, form.get(), [&] { form->CheckBox2->setChecked(true); });
    }
  });
  std::vector<std::string> shown;
  PauseDriver driver(*form, [&](int) {
    shown = BoardRows();
    form->CheckBox2->setChecked(false);
    return true;
  });
  form->BitBtn2->click();
  EXPECT_EQ(driver.pauses, 1);
  std::vector<std::string> expected(8, std::string(8, '.'));
  for (int yy = 0; yy < 8; ++yy)
    for (int xx = 0; xx < 8; ++xx) {
      const char c = host.firstBoard[CellIndex(xx, yy)];
      expected[yy][xx] = c == kEmpty ? '.' : c;
    }
  EXPECT_EQ(shown, expected);
  ExpectWindowShows(*form, a);
}

// The cell-by-cell search with SpinEdit2 lowered by one at a given
// progress count: the progress captions it shows, in order.
class DepthChangingHost : public SearchHost {
 public:
  DepthChangingHost(SearchSettings& settings, int32_t changeAt) : settings_(settings), changeAt_(changeAt) {}
  void Progress(int32_t counter, int32_t cellCount) override {
    captions.push_back(QStringLiteral("电脑思考 ") +
                       QString::fromStdString(ProgressPercent(counter, cellCount)) + QStringLiteral("%"));
    if (captions.size() == static_cast<size_t>(changeAt_)) --settings_.progressDepth;
  }
  void TraceDraw() override {}
  void ShowCells(int32_t, const int32_t*) override {}
  void ShowMoveScores(const MoveScoreMark*, int32_t) override {}
  void Pause() override {}
  void Pump() override {}
  bool Stopped() override { return false; }
  std::vector<QString> captions;

 private:
  SearchSettings& settings_;
  int32_t changeAt_;
};

// Consecutive equal captions are one change of the window's title.
std::vector<QString> Changes(const std::vector<QString>& captions) {
  std::vector<QString> out;
  for (const QString& c : captions)
    if (out.empty() || out.back() != c) out.push_back(c);
  return out;
}

TEST(ThreadedTurns, DepthChangedMidSearchShowsWhatCellByCellShows) {
  ThreadSetting setting;
  setting.Set(8);
  const int32_t depth = 7, changeAt = 40;
  auto form = ShowWindow();
  SetPosition(*form, kMid8);

  char board[kBoardBytes];
  std::memcpy(board, Board, kBoardBytes);
  SearchSettings settings;
  settings.progressDepth = depth;
  DepthChangingHost host(settings, changeAt);
  const SearchAnswer a = CutOnHost(board, host, settings, depth);
  ASSERT_GT(host.captions.size(), 64u) << "the replies after the change show their progress";

  form->SpinEdit2->setValue(depth);
  std::vector<QString> captions;
  QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(), [&](const QString& title) {
    if (!title.startsWith(QStringLiteral("电脑思考 "))) return;
    captions.push_back(title);
    if (captions.size() == static_cast<size_t>(changeAt))
      QTimer::singleShot(0, form.get(), [&] { form->SpinEdit2->setValue(depth - 1); });
  });
  form->BitBtn2->click();
  EXPECT_EQ(captions, Changes(host.captions));
  ExpectWindowShows(*form, a);
}

// A close during a search far too deep to finish, sent once its workers
// run: the turn returns soon after (the limit is loose, the machine may be
// busy) and no worker is left running.
TEST(ThreadedTurns, ClosingDuringADeepSearchEndsEveryWorker) {
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut search" : "full search");
    ThreadSetting setting;
    setting.Set(8);
    auto form = ShowWindow();
    form->CheckBox4->setChecked(cut);
    SetPosition(*form, kMid8);
    form->SpinEdit2->setValue(16);
    ASSERT_EQ(CountWorkers().live, 0);
    bool returned = false, closed = false;
    std::chrono::steady_clock::time_point closedAt, returnedAt;
    QTimer::singleShot(0, [&] {
      form->BitBtn2->click();
      returnedAt = std::chrono::steady_clock::now();
      returned = true;
    });
    // The window's events run during the search: the close goes out at the
    // first of them that finds a worker running.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (closed || CountWorkers().live == 0) return;
      closed = true;
      closedAt = std::chrono::steady_clock::now();
      form->close();
    });
    closer.start(5);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(120000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    closer.stop();
    ASSERT_TRUE(returned);
    ASSERT_TRUE(closed) << "the search ran on workers";
    const double seconds = std::chrono::duration<double>(returnedAt - closedAt).count();
    RecordProperty(cut ? "cut_close_ms" : "full_close_ms", static_cast<int>(seconds * 1000));
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(CountWorkers().live, 0);
  }
}

}  // namespace
}  // namespace reversi::test
