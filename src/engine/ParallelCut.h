// The cut search of a subtree on several threads, with exactly the answer
// of the one-thread kernel.
//
// The moves of an invocation cannot simply be searched side by side: each
// reply gets the invocation's best so far as its childBound, and that best
// is known only once the moves before it are done. But the reply's answer
// depends on that best only through the stop tests of the reply's own
// replies, so a later move can be searched ahead with the best it is
// expected to get, while the kernel measures the range of that bound over
// which none of those tests would change (SubtreeKernel::CutInterval).
// The moves are then taken in scan order: a move searched ahead is taken
// when the real best at that point lies in its range, and searched again
// with the real best otherwise. Moves after a stop of the invocation are
// dropped, and only the work of the moves taken is counted.
//
// This is done at the given invocation and down the line of first moves
// below it (the first move's reply has the largest subtree, since no stop
// happens two levels below a first move), as far as the depth left makes
// it pay; every other reply is one piece of work for one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Engine.h"

namespace reversi {

// The cut search of board (n x n, colour to move) with the given bounds, on
// up to `threads` threads.
//
// - The value, bestX/bestY and the leaves added to `leaves` are exactly
//   those of kernel.Cut with the same arguments.
// - threads <= 1 is kernel.Cut itself, on the calling thread, with the same
//   pacer; no thread is started. Small subtrees are searched that way too.
// - Otherwise the work runs on worker threads. `leaves` is written only by
//   the calling thread: while the workers run it holds the count of the
//   moves taken so far (plus what it held at the call), and at the end the
//   full count.
// - pacer (may be null): when given, the calling thread runs no search
//   itself but keeps the pacer going, so that its host (the window) has its
//   events run about every Pacer::kPumpInterval and `leaves` is current
//   when it does. Once pacer->TickStopped() returns true (Pacer::stopped(), the
//   program is closing), every worker unwinds within 0.2 s and the call
//   returns what it had; the answer is then of no use, as with the kernel.
//   The workers never touch the pacer.
// - No worker outlives the call.
int32_t ThreadedCut(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount,
                    int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int32_t cutBound,
                    int32_t childBound, int64_t& leaves, int32_t threads, Pacer* pacer);

// An invocation searched ahead while its caller goes through its cells one
// by one (the top level of a search shown in the window): workers search
// its moves in scan order, as ThreadedCut does, from the moment it is made.
//
// - Take gives the answer for the move at (x, y) exactly as kernel.Cut on
//   the position after the move would, with the invocation's childBound as
//   cutBound and its best at that move as childBound, provided the caller
//   took every earlier legal move of the invocation from here (with the
//   same answers that a search of its own would have given) and the move's
//   reply would not be a leaf. It waits until the workers have the move,
//   keeping the pacer going (as ThreadedCut does) with `leaves` raised by
//   what is counted inside the move so far, and adds the move's leaves to
//   `leaves`. False when there is no answer to give (no such move, or the
//   program is closing): the caller then searches the move itself.
// - Destroying it stops the workers and waits for them; the caller does so
//   as soon as it searches a move any other way.
class CutLookAhead {
 public:
  CutLookAhead(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount, int32_t depth,
               char colour, int32_t cutBound, int32_t childBound, int32_t threads);
  ~CutLookAhead();
  CutLookAhead(const CutLookAhead&) = delete;
  CutLookAhead& operator=(const CutLookAhead&) = delete;

  // False when nothing was started (one thread, or too small to pay).
  bool Active() const;
  bool Take(int32_t x, int32_t y, int32_t& value, int32_t& replyX, int32_t& replyY, int64_t& leaves,
            Pacer* pacer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A test seam: how the searches ahead went, and a way to make them go
// wrong. skew is added to every bound that a move is searched ahead with.
// With awaitAhead, a move whose turn has come while it is being searched
// ahead (or queued to be) waits for that answer before it is searched with
// the real best, so that the answers ahead are tried whatever the threads'
// speed; the answer is the same either way.
struct CutTrial {
  int32_t skew = 0;
  bool awaitAhead = false;
  int64_t takenAhead = 0;     // answers taken with a bound other than the real best
  int64_t searchedAgain = 0;  // moves searched again, no answer ahead holding
};

// ThreadedCut, with trial (may be null) recording and skewing; the answer
// is the same whatever the skew.
int32_t ThreadedCut(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount,
                    int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int32_t cutBound,
                    int32_t childBound, int64_t& leaves, int32_t threads, Pacer* pacer, CutTrial* trial);

}  // namespace reversi
