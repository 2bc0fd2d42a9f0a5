// The application object. It gives the main window a first look at every
// key pressed in it (key preview) before the key reaches the focused control,
// and loads Qt's own Chinese texts so that the platform's messages and
// buttons read like the rest of the window.
#pragma once

#include <QApplication>
#include <QTranslator>
#include <chrono>
#include <functional>

class ReversiApplication : public QApplication {
 public:
  ReversiApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // True when Qt's Chinese translation was found and installed.
  bool QtTranslationLoaded() const { return qtTranslationLoaded_; }

 private:
  int keyDelivery_ = 0;  // nesting of key-press deliveries under way
  QTranslator qtTranslation_;
  bool qtTranslationLoaded_ = false;
};

// Lets every pending event run, those the display has sent included, and
// returns at once: what a search calls at its fixed points.
//
// Qt takes the display's events (keys, clicks, the window manager's close
// request) from its reader thread only in a pass of the event loop that
// follows a wake-up from that thread, and the pass that handles posted
// events counts that wake-up as its own. When the two meet in one pass (the
// reader's wake-up comes between their checks) the events stay queued with
// no wake-up left, until the display sends something more: a close the
// player sent would sit unhandled. So each call wakes the loop itself first,
// and every pass it makes takes whatever the display has sent.
void LetPendingEventsRun();

// Lets every pending event run as LetPendingEventsRun does and then, unless
// done() holds, waits for more and lets them run, as a pause does; returns
// after kWakeInterval at most, so that a caller that loops handles a close
// stranded as above within that time even when nothing else comes.
void WaitForEvents(const std::function<bool()>& done);
constexpr std::chrono::milliseconds kWakeInterval{40};
