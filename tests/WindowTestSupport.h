// Helpers for driving the window in tests.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Unit1.h"

namespace reversi::test {

// A fresh, shown window with the first game set up.
std::unique_ptr<TForm1> ShowWindow();

// Lets events run until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Puts a position (rows top to bottom, 'B', 'W', '.') on the window's board
// through a new game of that size.
void SetPosition(TForm1& form, const std::vector<std::string>& rows);

// The window's board area as rows.
std::vector<std::string> BoardRows();

// Closes every message box that opens, recording its text, until stopped.
class MessageBoxCloser {
 public:
  MessageBoxCloser();
  ~MessageBoxCloser();
  QStringList texts;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Acts at every pause of a search: calls onPause with the pause's number
// (from 1) and then presses the continue button; once onPause returns false
// it leaves that pause and every later one alone.
class PauseDriver {
 public:
  explicit PauseDriver(TForm1& form, std::function<bool(int)> onPause = {});
  ~PauseDriver();
  int pauses = 0;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace reversi::test
