// The full and the cut search over a bitboard position, move for move the
// searches of Search.cpp with nothing to show: the same scan order, leaf
// test, eligibility rule, strict choice and stop, hence the same value,
// choice and leaf count. The board type G is SmallBoard<N> or WideBoard<N>.
//
// One search serves every variant (Variant below): the full search, the
// plain cut search, and the cut search of a reply that also measures how far
// the reply's childBound could move without changing its answer (the
// searches ahead of the threaded cut search, ThreadedCut). Where the
// variants differ, the line says so with `if constexpr`.
//
// How the range is measured. A reply R is searched with (cutBound,
// childBound = B), B being the best that the invocation above R had when it
// started R. R hands B to each of its own replies as their cutBound, and
// they compare every tried move's score with it: black stops at a score
// v < B, white at v > B. Nothing else in R's subtree reads B, and every
// other bound below is made of scores, so as long as each of those stop
// tests comes out the same, every score, move and leaf of the subtree does.
// Each test gives one constraint on B:
//   black, stopped at v: B >= v + 1;  went on past v: B <= v;
//   white, stopped at v: B <= v - 1;  went on past v: B >= v.
// A test on the last move of an invocation ends its scan either way and
// constrains nothing. The intersection [lo, hi] holds B, and for every B in
// it the search makes the same decisions throughout.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/Engine.h"
#include "engine/kernel/BitBoard.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

// The variants of the one search.
enum class Variant {
  kFull,  // the full search: every move tried, no bounds
  kCut,   // the cut search, with the shortcuts of the wide boards
  // The reply R whose childBound B is measured: the plain cut search, its
  // replies those of kRangeTests.
  kRangeReply,
  // A reply of R: the cut search with every stop test against B recorded
  // and no shortcut (each needs the value the test compares); its own
  // replies are the plain cut search.
  kRangeTests,
  // A reply R whose cutBound C is measured as well as its childBound B:
  // its own stop tests against C recorded (into SearchRun::ownRange), or
  // with steps its moves and only the stop that ends its scan; its replies
  // those of kRangeTests. (The threaded search takes such an answer
  // wherever both of R's bounds lie in their ranges.)
  kRangeBoth,
  // The plain cut search down its line of first moves (the invocation
  // asked, its first move's reply, that one's ...): each of those, when the
  // search is made to unwind, records how far its scan had got
  // (SearchRun::reached). Every other reply is kCut.
  kLine,
};

constexpr bool Cuts(Variant v) { return v != Variant::kFull; }

// Whether an invocation records its own stop tests.
constexpr bool Records(Variant v) { return v == Variant::kRangeTests || v == Variant::kRangeBoth; }

// The variant of an invocation's replies.
constexpr Variant ReplyVariant(Variant v) {
  return v == Variant::kRangeReply || v == Variant::kRangeBoth ? Variant::kRangeTests
         : v == Variant::kRangeTests || v == Variant::kLine    ? Variant::kCut
                                                               : v;
}

// The range of B over which a kRangeReply search keeps its answer.
struct BoundRange {
  int32_t lo = INT32_MIN;
  int32_t hi = INT32_MAX;
};

struct SearchRun {
  int64_t leaves = 0;
  int64_t* leavesOut = nullptr;  // kept current before every pacer tick
  Pacer* pacer = nullptr;
  int32_t cellCount = 0;           // the game's cell count, for the full-board term
  bool stopped = false;            // the program is closing: unwind
  BoundRange* range = nullptr;     // where kRangeTests invocations record their tests
  BoundRange* ownRange = nullptr;  // where a kRangeBoth invocation records its own
  // A kRangeBoth invocation with steps (CutBoth): each move tried, with
  // the best so far, its cell and the leaves so far after it; only the
  // stop test that ends the scan goes into ownRange.
  ScanStep* steps = nullptr;
  int32_t stepCount = 0;
  // Such an invocation that takes up an earlier scan: its first resumeFrom
  // moves are done, with the best, its cell and the leaves after them;
  // resumed once it has taken them.
  int32_t resumeFrom = 0;
  int32_t resumeBest = 0;
  int resumeCell = -1;
  int64_t resumeLeaves = 0;
  bool resumed = false;
  // Where kLine invocations record how far they had got, by their depth
  // below lineDepth, the depth asked.
  LineReached* reached = nullptr;
  int32_t lineDepth = 0;
};

// The side to move as a stone, for the engine's helpers of Engine.h, which
// each kernel build uses at compile time only.
template <bool kBlack>
constexpr char kSide = kBlack ? reversi::kBlack : reversi::kWhite;

template <bool kBlack>
constexpr int32_t kStart = StartBest(kSide<kBlack>);

template <bool kBlack>
REVERSI_HOT bool Better(int32_t value, int32_t than) {
  return reversi::Better(kSide<kBlack>, value, than);
}

template <bool kCut, bool kBlack>
REVERSI_HOT bool Stops(int32_t value, int32_t cutBound) {
  return kCut && reversi::Stops(kSide<kBlack>, value, cutBound);
}

// The value of a position after a move of the given gain, short of a full
// board: the position's plus the gain for black, minus it for white.
//
// ValueAfter, PlayChild and FullBoardValue serve the full search's shortcut
// (FullShortcut.h). The search below writes the same lines out in place:
// with the helpers inlined there, GCC gives the cut search's hot loop other
// registers and stack slots, and the cut search on 6 x 6 and
// 8 x 8 boards took a quarter longer per leaf at odd depths. Measure the
// cut search per leaf and compare `objdump -d` of SearchNode before folding
// them back in.
template <bool kBlack>
REVERSI_HOT int32_t ValueAfter(int32_t value, int32_t gain) {
  return kBlack ? value + gain : value - gain;
}

// The position after the mover's move at cell, with its value and stones.
template <class G, bool kBlack>
REVERSI_HOT void PlayChild(const typename G::Pos& p, int cell, typename G::Pos& child) {
  const int32_t gain = G::Play(p, cell, child);
  child.value = ValueAfter<kBlack>(p.value, gain);
  child.stones = p.stones + 1;
}

// +1000 for black, -1000 for white, 0 for a draw: the full-board term of the
// position after the mover's move at cell.
template <class G, bool kBlack>
int32_t FullBoardTerm(const typename G::Pos& p, int cell) {
  const int32_t mover = G::MoverStonesAfter(p, cell);
  const int32_t other = p.stones + 1 - mover;
  const int32_t black = kBlack ? mover : other;
  const int32_t white = kBlack ? other : mover;
  return black > white ? kFullBoardBonus : black < white ? -kFullBoardBonus : 0;
}

// The value after the mover's move at cell, a move that fills the board.
template <class G, bool kBlack>
REVERSI_HOT int32_t FullBoardValue(const typename G::Pos& p, int cell) {
  return ValueAfter<kBlack>(p.value, G::Gain(p, cell)) + FullBoardTerm<G, kBlack>(p, cell);
}

// The outcome of the stop test of a kV invocation, at a move of the given
// score: a kRangeTests invocation records it against B, a kRangeBoth one
// against its own cutBound (but for its last move, which ends the scan
// either way).
template <Variant kV, bool kBlack>
REVERSI_HOT bool Stopping(const SearchRun& run, bool stops, int32_t score, bool last) {
  if constexpr (Records(kV)) {
    if (last) return stops;
    BoundRange& range = kV == Variant::kRangeBoth ? *run.ownRange : *run.range;
    if (kBlack == stops) {
      // black stopped (B > v) or white went on (B >= v)
      const int32_t lo = kBlack ? score + 1 : score;
      if (lo > range.lo) range.lo = lo;
    } else {
      // black went on (B <= v) or white stopped (B < v)
      const int32_t hi = kBlack ? score : score - 1;
      if (hi < range.hi) range.hi = hi;
    }
  }
  return stops;
}

// Once per invocation: true while the search goes on, false when it must
// unwind.
REVERSI_HOT bool TickGoesOn(SearchRun& run) {
  if (!run.pacer) return true;
  *run.leavesOut = run.leaves;
  if (run.pacer->TickStopped()) run.stopped = true;
  return !run.stopped;
}

// The leaf moves of a position in which each move fills the board: the
// full-board term joins every value.
template <class G, Variant kV, bool kBlack>
int32_t FullBoardLeaves(SearchRun& run, const typename G::Pos& p, typename G::Bits moves, int& bestCell,
                        int32_t cutBound) {
  int32_t best = kStart<kBlack>;
  int chosen = -1;
  int64_t tried = 0;
  [[maybe_unused]] int64_t count = 0;
  if constexpr (Records(kV)) count = G::Count(moves);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    // FullBoardValue, written out (see ValueAfter).
    const int32_t gain = G::Gain(p, cell);
    const int32_t value = (kBlack ? p.value + gain : p.value - gain) + FullBoardTerm<G, kBlack>(p, cell);
    ++tried;
    if (Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
    if (Stopping<kV, kBlack>(run, Stops<Cuts(kV), kBlack>(value, cutBound), value, tried == count)) break;
  }
  run.leaves += tried;
  bestCell = chosen;
  return best;
}

// The first move in scan order of a wide board's position, looked for
// among the cells next to an opponent stone: false when there is none.
template <class G>
REVERSI_HOT bool FirstMove(const typename G::Pos& p, int& cell, int32_t& gain) {
  for (int i = 0; i < G::kWords; ++i)
    for (uint64_t near = G::NearTheirs(p, i); near != 0; near &= near - 1) {
      const int c = 64 * i + LowestCell(near);
      const int32_t g = G::GainIfMove(p, c);
      if (g == 0) continue;
      cell = c;
      gain = g;
      return true;
    }
  return false;
}

// The leaf moves of a position that tries them all, none filling the board,
// for an invocation above that needs the value only where it beats
// parentBest: the scan ends at the first gain of at least enoughGain.
template <class G, bool kBlack>
REVERSI_HOT int32_t EveryMoveUntilEnough(SearchRun& run, const typename G::Pos& p,
                                         const typename G::Bits& moves, int& bestCell, int32_t enoughGain,
                                         int32_t parentBest) {
  typename G::Cursor it(moves);
  if (!it.More()) return kStart<kBlack>;
  run.leaves += G::Count(moves);
  // Every gain is at least the least one.
  if (enoughGain <= G::LeastGain()) {
    bestCell = it.Cell();
    return parentBest;
  }
  int32_t bestGain = 0;
  int chosen = -1;
  for (; it.More(); it.Advance()) {
    const int cell = it.Cell();
    const int32_t gain = G::Gain(p, cell);
    if (gain >= enoughGain) {
      bestCell = cell;
      return parentBest;
    }
    if (gain > bestGain) {
      bestGain = gain;
      chosen = cell;
    }
  }
  bestCell = chosen;
  return kBlack ? p.value + bestGain : p.value - bestGain;
}

// An invocation whose every move is a leaf: no depth left, or each move
// fills the board. Inlined into its caller, as most invocations are these.
//
// Short of a full board a leaf's value is this position's plus the gain of
// the move for black, minus it for white, so both sides take the first move
// of the largest gain, and the stop test is a floor on the gain: black stops
// when value < cutBound, that is gain < cutBound - value of the position,
// white when value > cutBound, that is gain < value of the position -
// cutBound. Every gain is positive, which no starting best can beat.
//
// An invocation above that never stops reads the value only to see whether
// it beats its best so far, parentBest (see SearchNode). It then hands down
// enoughGain, a gain that settles that the value does not: where every move
// is tried, the leaves are all the moves, and the first such gain ends the
// scan with parentBest for the value.
//
// kV is kFull, kCut, kRangeTests or kRangeBoth: a kRangeReply invocation
// whose moves are leaves reads B nowhere, and is the plain cut search.
template <class G, Variant kV, bool kBlack>
REVERSI_HOT int32_t LeafNode(SearchRun& run, const typename G::Pos& p, int& bestCell, int32_t cutBound,
                             int32_t enoughGain = INT32_MAX, int32_t parentBest = 0) {
  static_assert(kV != Variant::kRangeReply);
  constexpr bool kCut = Cuts(kV);
  bestCell = -1;
  if (!TickGoesOn(run)) return kStart<kBlack>;
  const int32_t floor = kBlack ? cutBound - p.value : p.value - cutBound;
  int32_t bestGain = 0;
  int chosen = -1;
  int64_t tried = 0;
  typename G::Bits moves;
  if constexpr (kV == Variant::kCut && G::kSize > 8) {
    // On the wide boards, finding every move costs more than several
    // gains. Where a gain can fall below the floor, most invocations stop
    // at their first move, so the move set is found only when the search
    // goes on past it. Where none can, every move is tried, and the move
    // set comes first.
    if (floor > G::LeastGain() && p.stones + 1 != run.cellCount) {
      if (!FirstMove<G>(p, chosen, bestGain)) return kStart<kBlack>;
      tried = 1;
      if (bestGain < floor) {
        run.leaves += tried;
        bestCell = chosen;
        return kBlack ? p.value + bestGain : p.value - bestGain;
      }
      moves = G::After(G::Moves(p), chosen);
    } else {
      moves = G::Moves(p);
      if (enoughGain != INT32_MAX && p.stones + 1 != run.cellCount)
        return EveryMoveUntilEnough<G, kBlack>(run, p, moves, bestCell, enoughGain, parentBest);
    }
  } else {
    moves = G::Moves(p);
  }
  if (p.stones + 1 == run.cellCount) return FullBoardLeaves<G, kV, kBlack>(run, p, moves, bestCell, cutBound);
  [[maybe_unused]] int64_t count = 0;
  if constexpr (Records(kV)) count = G::Count(moves);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    const int32_t gain = G::Gain(p, cell);
    if (kCut) ++tried;
    if (gain > bestGain) {
      bestGain = gain;
      chosen = cell;
    }
    // The score the test stands for is recorded only where kV records.
    if constexpr (Records(kV)) {
      if (Stopping<kV, kBlack>(run, gain < floor, ValueAfter<kBlack>(p.value, gain), tried == count)) break;
    } else if (kCut && gain < floor) {
      break;
    }
  }
  // The full search tries every move.
  run.leaves += kCut ? tried : G::Count(moves);
  bestCell = chosen;
  if (chosen < 0) return kStart<kBlack>;
  return kBlack ? p.value + bestGain : p.value - bestGain;
}

template <class G>
bool AllLeaves(const typename G::Pos& p, int32_t depth) {
  return depth <= 0 || p.stones + 1 == G::kCells;
}

// No value of a position reaches this far from 0, full-board term included:
// every cell at the weight of a corner, the most a stone can have.
template <class G>
constexpr int32_t kValueLimit = (kStoneWeight + kEdgeBonus + kCornerBonus) * G::kCells + kFullBoardBonus + 1;

// A kLine invocation made to unwind: its finished moves and their answer.
template <class G>
void Reached(SearchRun& run, int32_t depth, int32_t finished, int32_t best, int chosen, int64_t leaves) {
  const int32_t level = run.lineDepth - depth;
  if (!run.reached || level >= LineReached::kLevels) return;
  // The deepest level records first, as the search unwinds.
  if (level >= run.reached->levels) run.reached->levels = level + 1;
  LineReached::Level& l = run.reached->level[level];
  l.finished = finished;
  l.value = best;
  l.x = chosen < 0 ? -1 : G::CellX(chosen);
  l.y = chosen < 0 ? -1 : G::CellY(chosen);
  l.leaves = leaves;
}

// A kLine invocation is the deepest one of the line under way, with this
// many moves finished: it has just been entered (with none), or the reply
// of its move (the line's next level, when it was the first) has just
// returned and the move has been scored; then with the answer so far.
template <class G>
void UnderWay(SearchRun& run, int32_t depth, int32_t finished, int32_t best = 0, int chosen = -1,
              int64_t leaves = 0) {
  if (!run.reached) return;
  const int32_t level = run.lineDepth - depth;
  run.reached->deepest = level;
  run.reached->deepestFinished = finished;
  if (finished == 0 || !run.reached->keepsNow) return;
  LineReached::Level& now = run.reached->now;
  now.finished = finished;
  now.value = best;
  now.x = chosen < 0 ? -1 : G::CellX(chosen);
  now.y = chosen < 0 ? -1 : G::CellY(chosen);
  now.leaves = leaves;
}

// One invocation: the side to move is black when kBlack. bestCell is the
// chosen cell's bit index or -1. In the full search the bounds are unused.
//
// In the plain cut search on the wide boards, an invocation whose cutBound
// no value can meet reads a leaf reply's value only to see whether it beats
// the best so far. Where the reply tries every move, a gain that settles
// that it does not ends the reply's scan; the value the reply then returns
// is the best so far, which changes nothing here.
template <class G, Variant kV, bool kBlack>
int32_t SearchNode(SearchRun& run, const typename G::Pos& p, int32_t depth, int& bestCell, int32_t cutBound,
                   int32_t childBound) {
  constexpr Variant kLeaves = kV == Variant::kRangeReply || kV == Variant::kLine ? Variant::kCut : kV;
  constexpr Variant kReplies = ReplyVariant(kV);
  if (AllLeaves<G>(p, depth)) return LeafNode<G, kLeaves, kBlack>(run, p, bestCell, cutBound);
  int32_t best = kStart<kBlack>;
  bestCell = -1;
  if constexpr (kV == Variant::kLine) UnderWay<G>(run, depth, 0);
  if (!TickGoesOn(run)) return best;
  const typename G::Bits moves = G::Moves(p);
  [[maybe_unused]] int64_t count = 0;
  [[maybe_unused]] int64_t tried = 0;
  if constexpr (Records(kV)) count = G::Count(moves);
  int chosen = -1;
  [[maybe_unused]] int32_t skip = 0;
  if constexpr (kV == Variant::kRangeBoth) {
    if (run.steps && run.resumeFrom > 0) {
      best = run.resumeBest;
      chosen = run.resumeCell;
      tried = skip = run.resumeFrom;
      run.leaves += run.resumeLeaves;
      run.resumed = true;
    }
  }
  // kLine: the moves finished, and the leaves when it was entered and
  // when the move under way began.
  [[maybe_unused]] int32_t finished = 0;
  [[maybe_unused]] const int64_t entered = run.leaves;
  [[maybe_unused]] int64_t began = 0;
  const bool neverStops = (kV == Variant::kCut || kV == Variant::kLine) && G::kSize > 8 &&
                          (kBlack ? cutBound <= -kValueLimit<G> : cutBound >= kValueLimit<G>);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    if constexpr (kV == Variant::kRangeBoth) {
      if (skip > 0) {
        --skip;
        continue;
      }
    }
    const int cell = it.Cell();
    if constexpr (kV == Variant::kLine) began = run.leaves;
    typename G::Pos child;
    // PlayChild, written out (see ValueAfter).
    const int32_t gain = G::Play(p, cell, child);
    child.value = kBlack ? p.value + gain : p.value - gain;
    child.stones = p.stones + 1;
    if constexpr (Records(kV)) ++tried;
    int reply;
    // The reply gets this invocation's childBound as its cutBound and the
    // best so far as its childBound.
    int32_t value;
    if (AllLeaves<G>(child, depth - 1)) {
      // The reply's value beats the best here when its best gain is below
      // enough. (From the starting best, enough is beyond every gain.)
      const int32_t enough = !neverStops ? INT32_MAX : kBlack ? child.value - best : best - child.value;
      value = LeafNode<G, kReplies, !kBlack>(run, child, reply, childBound, enough, best);
    } else if constexpr (kV == Variant::kLine) {
      // The first move's reply is the next invocation of the line.
      value = finished == 0
                  ? SearchNode<G, Variant::kLine, !kBlack>(run, child, depth - 1, reply, childBound, best)
                  : SearchNode<G, kReplies, !kBlack>(run, child, depth - 1, reply, childBound, best);
    } else {
      value = SearchNode<G, kReplies, !kBlack>(run, child, depth - 1, reply, childBound, best);
    }
    if (run.stopped) {
      if constexpr (kV == Variant::kLine) Reached<G>(run, depth, finished, best, chosen, began - entered);
      break;
    }
    // Only a reply that chose a move makes this move eligible.
    if (reply != -1 && Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
    if constexpr (kV == Variant::kLine)
      UnderWay<G>(run, depth, ++finished, best, chosen, run.leaves - entered);
    if constexpr (kV == Variant::kRangeBoth) {
      if (run.steps) {
        const bool none = chosen < 0;
        run.steps[run.stepCount++] = {value, best, none ? -1 : G::CellX(chosen), none ? -1 : G::CellY(chosen),
                                      run.leaves};
        if (Stops<true, kBlack>(value, cutBound) && Stopping<kV, kBlack>(run, true, value, tried == count))
          break;
        continue;
      }
    }
    if (Stopping<kV, kBlack>(run, Stops<Cuts(kV), kBlack>(value, cutBound), value, tried == count)) break;
  }
  bestCell = chosen;
  return best;
}

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
