/*
 * Drives the game window from a test through Qt's event loop. The position helpers read and write
 * the shared Board directly, using the form only to start a game and redraw. The two timer classes
 * act only while events are being processed, which includes the nested loop of a modal box that
 * blocks its caller.
 */
#include "WindowTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace reversi::test {

std::unique_ptr<TForm1> ShowWindow() {
  auto form = std::make_unique<TForm1>();
  form->show();
  QCoreApplication::processEvents();
  return form;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    // Checked between rounds of events, so one slow handler can overrun the limit.
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void SetPosition(TForm1& form, const std::vector<std::string>& rows) {
  form.SpinEdit1->setValue(static_cast<int>(rows.size()));
  // Comes before the cells are written, since a new game sets up its own position. Rows must be
  // square: three rows need three characters each.
  form.NewGame();
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(rows.size()); ++x)
      Board[CellIndex(x, y)] = rows[y][x] == '.' ? kEmpty : rows[y][x];
  form.DrawBoard();
}

std::vector<std::string> BoardRows() {
  std::vector<std::string> rows(BoardSize, std::string(BoardSize, '.'));
  for (int y = 0; y < BoardSize; ++y)
    for (int x = 0; x < BoardSize; ++x) {
      const char c = Board[CellIndex(x, y)];
      rows[y][x] = c == kEmpty ? '.' : c;
    }
  return rows;
}

struct MessageBoxCloser::Impl {
  QTimer timer;
};

MessageBoxCloser::MessageBoxCloser() : impl_(std::make_unique<Impl>()) {
  impl_->timer.setInterval(5);
  // Captures this, so the timer, owned through impl_, must not outlive the object.
  QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      texts.append(box->text());
      box->accept();
    }
  });
  impl_->timer.start();
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
MessageBoxCloser::~MessageBoxCloser() = default;

struct PauseDriver::Impl {
  QTimer timer;
  bool done = false;
};

PauseDriver::PauseDriver(TForm1& form, std::function<bool(int)> onPause) : impl_(std::make_unique<Impl>()) {
  impl_->timer.setInterval(2);
  QObject::connect(&impl_->timer, &QTimer::timeout, [this, &form, onPause] {
    // A pause shows the button and clears the flag; pressing the button sets
    // it again, so a visible button with a clear flag is a new pause.
    if (impl_->done || !form.SpeedButton1->isVisible() || ContinueFlag != 0) return;
    // Counted before the call, so onPause first gets 1; if it returns false at 3, pauses stays 3.
    ++pauses;
    if (!onPause || onPause(pauses))
      form.SpeedButton1->click();
    else
      impl_->done = true;
  });
  impl_->timer.start();
}

PauseDriver::~PauseDriver() = default;

}  // namespace reversi::test
