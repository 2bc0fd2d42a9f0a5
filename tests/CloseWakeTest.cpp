// The window manager's close request reaches the window while a search lets
// events run, also when the display's events are waiting with no wake-up
// left to announce them: the state in which Qt's reader thread and the
// posted-event pass of one loop pass leave a close. Run on a real X display
// (tests/e2e/close_wake.sh starts one).
//
// The state is made on purpose: the close is sent from a second display
// connection, Qt's reader thread takes it and wakes the loop, and a pass
// that leaves user input aside (Qt counts the close request as input) uses
// that wake-up and keeps the close. From then on only a pass that takes the
// display's events on its own handles it.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "WindowTestSupport.h"
#include "e2e/WmDelete.h"
#include "ui/Application.h"
#include "ui/Unit1.h"

namespace reversi::test {
namespace {

// Sends WM_DELETE_WINDOW to the window as a window manager does, from a
// connection of its own, and returns once the display has sent it on.
void SendClose(WId window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c)) << "no display";
  wm::SendDelete(c, static_cast<xcb_window_t>(window));
  // A round trip: the display has handled the send when its answer comes.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

// The close, read from the display and kept by Qt with no wake-up left.
void StrandClose(TForm1& form) {
  SendClose(form.winId());
  // Qt's reader thread takes the close from the display and wakes the loop;
  // these passes use the wake-ups (the reader's, and any the test's own
  // events make) and put the close aside.
  for (int i = 0; i < 20; ++i) {
    QThread::msleep(10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

class CloseWake : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ShowWindow();
    ASSERT_TRUE(WaitUntil([&] { return form_->isVisible(); }));
    // Whatever the window's start-up left to do is done.
    WaitUntil([] { return false; }, 300);
    ASSERT_FALSE(form_->Closing());
  }
  std::unique_ptr<TForm1> form_;
};

// What a search calls between its nodes: the close is handled at the first
// call, with nothing else coming from the display.
TEST_F(CloseWake, TheSearchesPassTakesAStrandedClose) {
  StrandClose(*form_);
  ASSERT_FALSE(form_->Closing()) << "the close was handled before it could be stranded";
  int calls = 0;
  for (; calls < 25 && !form_->Closing(); ++calls) {
    LetPendingEventsRun();
    QThread::msleep(20);
  }
  EXPECT_TRUE(form_->Closing()) << "the close stayed unhandled through " << calls << " calls";
  EXPECT_EQ(calls, 1);
}

// The pause waits for events: a close stranded while it waits ends it within
// the wake interval, with nothing else coming from the display.
TEST_F(CloseWake, ThePauseTakesAStrandedClose) {
  bool stranded = false, gaveUp = false;
  QElapsedTimer clock;
  QTimer::singleShot(300, [&] {
    StrandClose(*form_);
    stranded = !form_->Closing();
    clock.start();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&] {
    gaveUp = true;
    ContinueFlag = 1;
  });
  limit.start(3000);
  form_->WaitForContinue();
  ASSERT_TRUE(stranded) << "the close was handled before it could be stranded";
  EXPECT_TRUE(form_->Closing());
  EXPECT_FALSE(gaveUp) << "the pause ended only by the test's limit";
  RecordProperty("pause_close_ms", static_cast<int>(clock.elapsed()));
}

}  // namespace
}  // namespace reversi::test
