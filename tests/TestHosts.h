// Hosts for the searches in the tests of the engine and the threaded
// searches: one with nothing to show, and one whose stop is a flag, as a
// worker's search has, which counts how often it is asked (a pacer that
// asks every few hundred invocations then measures the work done).
#pragma once

#include "engine/Engine.h"

namespace reversi::test {

class QuietHost : public SearchHost {
 public:
  void Progress(int32_t, int32_t) override {}
  void TraceDraw() override {}
  void ShowCells(int32_t, const int32_t*) override {}
  void ShowMoveScores(const MoveScoreMark*, int32_t) override {}
  void Pause() override {}
};

class FlagHost : public QuietHost {
 public:
  void Pump() override {}
  bool Stopped() override {
    ++asked;
    return stop;
  }
  bool stop = false;
  int asked = 0;
};

}  // namespace reversi::test
