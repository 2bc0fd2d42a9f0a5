// The full and the cut search over a bitboard position, move for move the
// searches of Search.cpp with nothing to show: the same scan order, leaf
// test, eligibility rule, strict choice and stop, hence the same value,
// choice and leaf count. The board type G is SmallBoard<N> or WideBoard<N>.
#pragma once

#include <cstdint>

#include "engine/BitBoard.h"
#include "engine/Engine.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

struct SearchRun {
  int64_t leaves = 0;
  int64_t* leavesOut = nullptr;  // kept current before every pacer tick
  Pacer* pacer = nullptr;
  int32_t cellCount = 0;  // the game's cell count, for the full-board term
  bool stopped = false;   // the program is closing: unwind
};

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

template <bool kBlack>
bool Better(int32_t value, int32_t than) {
  return kBlack ? value > than : value < than;
}

template <bool kCut, bool kBlack>
bool Stops(int32_t value, int32_t cutBound) {
  return kCut && (kBlack ? value < cutBound : value > cutBound);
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
template <class G, bool kCut, bool kBlack>
int32_t FullBoardLeaves(SearchRun& run, const typename G::Pos& p, typename G::Bits moves, int& bestCell,
                        int32_t cutBound) {
  int32_t best = kBlack ? -kStartBest : kStartBest;
  int chosen = -1;
  int64_t tried = 0;
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    const int32_t gain = G::Gain(p, cell);
    const int32_t value = (kBlack ? p.value + gain : p.value - gain) + FullBoardTerm<G, kBlack>(p, cell);
    ++tried;
    if (Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
    if (Stops<kCut, kBlack>(value, cutBound)) break;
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
  if (!it.More()) return kBlack ? -kStartBest : kStartBest;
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
template <class G, bool kCut, bool kBlack>
REVERSI_HOT int32_t LeafNode(SearchRun& run, const typename G::Pos& p, int& bestCell, int32_t cutBound,
                             int32_t enoughGain = INT32_MAX, int32_t parentBest = 0) {
  bestCell = -1;
  if (!TickGoesOn(run)) return kBlack ? -kStartBest : kStartBest;
  const int32_t floor = kBlack ? cutBound - p.value : p.value - cutBound;
  int32_t bestGain = 0;
  int chosen = -1;
  int64_t tried = 0;
  typename G::Bits moves;
  if constexpr (kCut && G::kSize > 8) {
    // On the wide boards, finding every move costs more than several
    // gains. Where a gain can fall below the floor, most invocations stop
    // at their first move, so the move set is found only when the search
    // goes on past it. Where none can, every move is tried, and the move
    // set comes first.
    if (floor > G::LeastGain() && p.stones + 1 != run.cellCount) {
      if (!FirstMove<G>(p, chosen, bestGain)) return kBlack ? -kStartBest : kStartBest;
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
  if (p.stones + 1 == run.cellCount)
    return FullBoardLeaves<G, kCut, kBlack>(run, p, moves, bestCell, cutBound);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    const int32_t gain = G::Gain(p, cell);
    if (kCut) ++tried;
    if (gain > bestGain) {
      bestGain = gain;
      chosen = cell;
    }
    if (kCut && gain < floor) break;
  }
  // The full search tries every move.
  run.leaves += kCut ? tried : G::Count(moves);
  bestCell = chosen;
  if (chosen < 0) return kBlack ? -kStartBest : kStartBest;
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

// One invocation: the side to move is black when kBlack. bestCell is the
// chosen cell's bit index or -1. In the full search the bounds are unused.
//
// In the cut search on the wide boards, an invocation whose cutBound no
// value can meet reads a leaf reply's value only to see whether it beats
// the best so far. Where the reply tries every move, a gain that settles
// that it does not ends the reply's scan; the value the reply then returns
// is the best so far, which changes nothing here.
template <class G, bool kCut, bool kBlack>
int32_t SearchNode(SearchRun& run, const typename G::Pos& p, int32_t depth, int& bestCell, int32_t cutBound,
                   int32_t childBound) {
  if (AllLeaves<G>(p, depth)) return LeafNode<G, kCut, kBlack>(run, p, bestCell, cutBound);
  int32_t best = kBlack ? -kStartBest : kStartBest;
  bestCell = -1;
  if (!TickGoesOn(run)) return best;
  const typename G::Bits moves = G::Moves(p);
  int chosen = -1;
  const bool neverStops =
      kCut && G::kSize > 8 && (kBlack ? cutBound <= -kValueLimit<G> : cutBound >= kValueLimit<G>);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    typename G::Pos child;
    const int32_t gain = G::Play(p, cell, child);
    child.value = kBlack ? p.value + gain : p.value - gain;
    child.stones = p.stones + 1;
    int reply;
    // The reply gets this invocation's childBound as its cutBound and the
    // best so far as its childBound.
    int32_t value;
    if (AllLeaves<G>(child, depth - 1)) {
      // The reply's value beats the best here when its best gain is below
      // enough. (From the starting best, enough is beyond every gain.)
      const int32_t enough = !neverStops ? INT32_MAX : kBlack ? child.value - best : best - child.value;
      value = LeafNode<G, kCut, !kBlack>(run, child, reply, childBound, enough, best);
    } else {
      value = SearchNode<G, kCut, !kBlack>(run, child, depth - 1, reply, childBound, best);
    }
    if (run.stopped) break;
    // Only a reply that chose a move makes this move eligible.
    if (reply != -1 && Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
    if (Stops<kCut, kBlack>(value, cutBound)) break;
  }
  bestCell = chosen;
  return best;
}

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
