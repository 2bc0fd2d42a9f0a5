/*
 * Turns the search's callbacks into lines of text. Each handler builds its whole line before
 * passing it to Emit, which alone writes to the stream, so an override of Emit receives every
 * event.
 */
#include "cli/EventPrinter.h"

namespace reversi::cli {

namespace {

// Leaves the score for the caller to append: x 2, y 3 and then "5" give " 2,3=5".
void AppendCell(std::string& line, int32_t x, int32_t y) {
  line += ' ';
  line += std::to_string(x);
  line += ',';
  line += std::to_string(y);
  line += '=';
}

}  // namespace

void EventPrinter::Emit(const std::string& line) { out_ << line << '\n'; }

void EventPrinter::Progress(int32_t counter, int32_t cellCount) {
  if (showProgress_) Emit("progress " + ProgressPercent(counter, cellCount));
}

void EventPrinter::TraceDraw() { Emit("draw"); }

void EventPrinter::ShowCells(int32_t value, const int32_t* cellScore) {
  std::string line = "cells " + std::to_string(value);
  for (int32_t x = 0; x < n_; ++x) {
    for (int32_t y = 0; y < n_; ++y) {
      const int32_t s = cellScore[CellIndex(x, y)];
      if (s == 0) continue;
      AppendCell(line, x, y);
      line += std::to_string(s);
    }
  }
  Emit(line);
}

void EventPrinter::ShowMoveScores(const MoveScoreMark* marks, int32_t count) {
  std::string line = "scores";
  for (int32_t i = 0; i < count; ++i) {
    AppendCell(line, marks[i].x, marks[i].y);
    // A cut mark shows CUT and its value is left out.
    line += marks[i].cut ? std::string("CUT") : std::to_string(marks[i].value);
  }
  Emit(line);
}

void EventPrinter::Pause() { Emit("pause"); }

}  // namespace reversi::cli
