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
// it pay. A later move with a deep reply is searched the same way, as a
// line of its own whose answer holds over ranges of its bounds (and so
// outlives a change of the guess); every other reply is one piece of work
// for one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Engine.h"

namespace reversi {

struct CutTrial;

// The cut search of the question on up to `threads` threads.
//
// - The answer is exactly kernel.Cut's for the same question.
// - threads <= 1 is kernel.Cut itself, on the calling thread, with the same
//   pacer; no thread is started. Small subtrees are searched that way too,
//   and so is every search that the calling thread ends alone within a few
//   milliseconds: it tries that first, and hands only a longer search
//   to the threads (the pacer's host, if it asks to stop during that try,
//   is obeyed at once, as in the kernel).
// - Otherwise the work runs on worker threads. shown (may be null) is
//   written only by the calling thread: while the workers run it holds the
//   count of the moves taken so far (plus what it held at the call), and at
//   the end that plus the answer's leaves.
// - pacer (may be null): when given, the calling thread runs no search
//   itself but keeps the pacer going, so that its host (the window) has its
//   events run about every Pacer::kPumpInterval and shown is current when
//   it does. Once pacer->TickStopped() returns true (Pacer::stopped(), the
//   program is closing), every worker unwinds within 0.2 s and the call
//   returns what it had; the answer is then of no use, as with the kernel.
//   The workers never touch the pacer.
// - No worker outlives the call.
// - trial: a test seam (CutTrial below), null in the program.
SearchAnswer ThreadedCut(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads, Pacer* pacer,
                         int64_t* shown, CutTrial* trial = nullptr);

// An invocation searched ahead while its caller goes through its cells one
// by one (the top level of a search shown in the window): workers search
// its moves in scan order, as ThreadedCut does, from the moment it is made.
//
// - Take gives the answer for the move at (x, y) exactly as kernel.Cut on
//   the question of the move's reply would (SubtreeQuestion::Reply, with
//   the invocation's best at that move), provided the caller
//   took every earlier legal move of the invocation from here (with the
//   same answers that a search of its own would have given) and the move's
//   reply would not be a leaf. It waits until the workers have the move,
//   keeping the pacer going (as ThreadedCut does) with shown (may be null)
//   raised by what is counted inside the move so far, and adds the move's
//   leaves to shown. False when there is no answer to give (no such move, or the
//   program is closing): the caller then searches the move itself.
// - Destroying it stops the workers and waits for them; the caller does so
//   as soon as it searches a move any other way.
class CutLookAhead {
 public:
  CutLookAhead(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads);
  ~CutLookAhead();
  CutLookAhead(const CutLookAhead&) = delete;
  CutLookAhead& operator=(const CutLookAhead&) = delete;

  // False when nothing was started (one thread, or too small to pay).
  bool Active() const;
  bool Take(int32_t x, int32_t y, SearchAnswer& answer, int64_t* shown, Pacer* pacer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// TEST SEAM, not used by the program: how ThreadedCut's searches ahead
// went, and a way to make them go wrong. skew is added to every bound that a move is searched ahead with.
// With awaitAhead, a move whose turn has come while it is being searched
// ahead (or queued to be) waits for that answer before it is searched with
// the real best, so that the answers ahead are tried whatever the threads'
// speed; the answer is the same either way.
//
// branchDepth, when set, is the least depth of a reply searched as a branch
// and nestingDepth the depth more for a branch of a branch (instead of the
// program's own), and splitOnOneThread makes one thread go
// through the workers' road as well, with one worker, so that the order of
// the searches is fixed.
struct CutTrial {
  int32_t skew = 0;
  bool awaitAhead = false;
  int32_t branchDepth = 0;
  int32_t nestingDepth = 0;
  bool splitOnOneThread = false;
  // The program first searches alone on the calling thread, for 3 ms with
  // no worker and then for up to 2 ms more with the workers started
  // beside it; a trial does that only when aloneClockReads is set,
  // for that many of the pacer's clock reads (Pacer::kNodesPerClockRead
  // invocations each with the caller's pacer, Pacer::kNodesPerFlagRead
  // without one) and then besideClockReads (at least one) more, and
  // searchedAlone then tells whether the answer is the calling thread's
  // (as it is, too, for a search too small to be split at all).
  // aloneTimed makes a trial do it as the program does, for the same times.
  uint32_t aloneClockReads = 0;
  uint32_t besideClockReads = 0;
  bool aloneTimed = false;
  bool searchedAlone = false;
  int64_t takenFromAlone = 0;         // moves of the line that the calling thread left finished
  int64_t takenAsItWent = 0;          // and that the trunk took while it searched on beside the workers
  int64_t branches = 0;               // later moves searched as branches
  int64_t nestedBranches = 0;         // of them, in branches
  int64_t aimedAgain = 0;             // branches aimed at another guess
  int64_t branchesHeld = 0;           // branches stopped, their level expected to stop before them
  int64_t takenAhead = 0;             // answers taken with a bound other than the real best
  int64_t searchedAgain = 0;          // moves searched again, no answer ahead holding
  int64_t handedOut = 0;              // searches of a move handed to a worker
  int32_t fewestEmpties = INT32_MAX;  // of the positions of those searches
  int64_t splitRunning = 0;           // of them, stopped and split as branches
  int64_t splitForGuess = 0;          // of them, because their move was wanted with another guess
  int64_t takenFromSplit = 0;         // moves whose answer a branch had from the search split
  int64_t levelsSkipped = 0;          // levels below such a first move, left unsearched
  int64_t levelsResumed = 0;          // of them, searched after all (the branch aimed anew)
  bool splitHandedOut = false;        // split each that can be as it is handed out
  // Hand out the searches of every branch by nesting and level alone, as
  // on more than two threads: on one worker, those of later moves then run
  // before the answers of earlier ones are in, and the guesses move under
  // them, as on many.
  bool mixBranches = false;
  // The searches queued at which a finished branch ahead waits for its
  // move's turn instead of being aimed again (the program's is 4 for each
  // thread above two threads, and never on two or fewer), and how often
  // one did.
  uint32_t keepAsideWhileQueued = 0;
  int64_t keptAside = 0;
  // Or once its search has asked its host this many times whether to stop
  // (every Pacer::kNodesPerFlagRead invocations). With flipSkew it is not
  // split then, but skew changes sign and the search's line plans again,
  // as when an answer comes in: the searches ahead (the running one too)
  // are wanted with other guesses.
  uint32_t splitAfterReads = 0;
  bool flipSkew = false;
  // Where the threads' time went: the leaves of every search of a move,
  // taken or not, finished or not (leavesSearched), and those of the
  // calling thread's own search before it left it (callerLeaves); the time
  // from the first search handed out (or the calling thread's search beside
  // the workers) to the end, and the part of it with fewer searches running
  // than there are threads.
  int64_t leavesSearched = 0;
  int64_t callerLeaves = 0;
  double seconds = 0;
  double underfullSeconds = 0;
};

}  // namespace reversi
