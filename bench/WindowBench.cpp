// window_bench FILE DEPTH [B|W]: the thinking time the window shows for a
// computer move on the position in FILE (rows top to bottom, 'B', 'W', '.'),
// with no display ticked and "ABCut" on, beside the time of the same search
// run straight on the fast kernel, as the engine command runs it.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/kernel/KernelChoice.h"
#include "ui/Application.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_bench FILE DEPTH [B|W]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::ifstream in(argv[1]);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  const int depth = std::atoi(argv[2]);
  const char side = argc > 3 && argv[3][0] == 'W' ? reversi::kWhite : reversi::kBlack;
  const int n = static_cast<int>(rows.size());
  if (n < reversi::kMinSize || n > reversi::kMaxSize) {
    std::fprintf(stderr, "window_bench: %d rows\n", n);
    return 2;
  }

  ReversiApplication app(argc, argv);
  TForm1 form;
  form.show();
  QCoreApplication::processEvents();
  form.SpinEdit1->setValue(n);
  form.NewGame();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      Board[reversi::CellIndex(x, y)] = rows[y][x] == '.' ? reversi::kEmpty : rows[y][x];
  form.DrawBoard();

  // The engine command's way: the whole search on the fast kernel, run
  // before and after the window's and timed at its best.
  int64_t leaves = 0;
  int32_t x = -1, y = -1, v = 0;
  char start[reversi::kBoardBytes];
  std::memcpy(start, Board, sizeof start);
  auto direct = [&] {
    char copy[reversi::kBoardBytes];
    std::memcpy(copy, start, sizeof copy);
    leaves = 0;
    QElapsedTimer clock;
    clock.start();
    const reversi::SearchAnswer a =
        reversi::FastKernelFor(n)->Cut(reversi::TopQuestion(copy, n, depth, side), nullptr, nullptr);
    leaves = a.leaves;
    x = a.x;
    y = a.y;
    v = a.value;
    return clock.nsecsElapsed() / 1e9;
  };
  double directSeconds = direct();

  form.SpinEdit2->setValue(depth);
  form.ComboBox1->setEditText(side == reversi::kWhite ? QStringLiteral("白") : QStringLiteral("黑"));
  int32_t mx, my;
  form.ComputerMove(mx, my);
  const QString shown = form.Label6->text();
  const double window = shown.mid(shown.indexOf('=') + 1).toDouble();
  directSeconds = std::min(directSeconds, direct());
  std::printf("direct   move %d %d value %d leaves %lld  %.3f s\n", x, y, v, static_cast<long long>(leaves),
              directSeconds);
  std::printf("window   move %d %d %s %s  %.2f s\n", mx, my, form.Label5->text().toUtf8().constData(),
              form.Label7->text().toUtf8().constData(), window);
  std::printf("ratio    %.2f\n", window / directSeconds);
  return mx == x && my == y && BoardsThought == leaves ? 0 : 1;
}
