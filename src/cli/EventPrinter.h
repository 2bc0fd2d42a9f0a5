// The search host of reversi-engine: every display event of a search becomes
// one line of text, in the order the search raises it.
//
//   progress P                  the progress caption, P the whole percentage
//   draw                        a trace redraw
//   cells V x,y=s ...           a leaf display: its value, then the non-zero
//                               cell scores of the area, x outer, y inner
//   scores x,y=s ... x,y=CUT    a move-score display, marks in the order given
//   pause                       the pause after a display (nothing waits)
//
// Pumping prints nothing and the search is never asked to stop.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "engine/Engine.h"

namespace reversi::cli {

class EventPrinter : public SearchHost {
 public:
  // n is the board size; progress lines are printed only when showProgress.
  EventPrinter(std::ostream& out, int32_t n, bool showProgress)
      : out_(out), n_(n), showProgress_(showProgress) {}

  void Progress(int32_t counter, int32_t cellCount) override;
  void TraceDraw() override;
  void ShowCells(int32_t value, const int32_t* cellScore) override;
  void ShowMoveScores(const MoveScoreMark* marks, int32_t count) override;
  void Pause() override;
  void Pump() override {}
  bool Stopped() override { return false; }

 protected:
  // Writes one event line; the line has no newline of its own.
  virtual void Emit(const std::string& line);

 private:
  std::ostream& out_;
  int32_t n_;
  bool showProgress_;
};

}  // namespace reversi::cli
