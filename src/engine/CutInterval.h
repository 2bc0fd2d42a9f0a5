// The cut search of a reply, as FastSearch.h does it, that also measures how
// far the reply's childBound could move without changing its answer.
//
// A reply R is searched with (cutBound, childBound = B), B being the best
// that the invocation above R had when it started R. R hands B to each of
// its own replies as their cutBound, and they compare every tried move's
// score with it: black stops at a score v < B, white at v > B. Nothing else
// in R's subtree reads B, and every other bound below is made of scores, so
// as long as each of those stop tests comes out the same, every score, move
// and leaf of the subtree does. Each test gives one constraint on B:
//   black, stopped at v: B >= v + 1;  went on past v: B <= v;
//   white, stopped at v: B <= v - 1;  went on past v: B >= v.
// A test on the last move of an invocation ends its scan either way and
// constrains nothing. The intersection [lo, hi] holds B, and for every B in
// it the search makes the same decisions throughout.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/FastSearch.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

struct BoundRange {
  int32_t lo = INT32_MIN;
  int32_t hi = INT32_MAX;
};

// Records the outcome of one stop test of a kBlack invocation against B on
// the score v.
template <bool kBlack>
REVERSI_HOT void Constrain(BoundRange& range, int32_t v, bool stopped) {
  if (kBlack == stopped) {
    // black stopped (B > v) or white went on (B >= v)
    const int32_t lo = kBlack ? v + 1 : v;
    if (lo > range.lo) range.lo = lo;
  } else {
    // black went on (B <= v) or white stopped (B < v)
    const int32_t hi = kBlack ? v : v - 1;
    if (hi < range.hi) range.hi = hi;
  }
}

// FullBoardLeaves of FastSearch.h with the stop tests recorded.
template <class G, bool kBlack>
int32_t FullBoardLeavesRange(SearchRun& run, const typename G::Pos& p, typename G::Bits moves, int& bestCell,
                             int32_t cutBound, BoundRange& range) {
  int32_t best = kBlack ? -kStartBest : kStartBest;
  int chosen = -1;
  int64_t tried = 0;
  const int64_t count = G::Count(moves);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    const int32_t gain = G::Gain(p, cell);
    const int32_t value = (kBlack ? p.value + gain : p.value - gain) + FullBoardTerm<G, kBlack>(p, cell);
    ++tried;
    if (Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
    const bool stops = Stops<true, kBlack>(value, cutBound);
    if (tried != count) Constrain<kBlack>(range, value, stops);
    if (stops) break;
  }
  run.leaves += tried;
  bestCell = chosen;
  return best;
}

// LeafNode of FastSearch.h (cut search) with the stop tests recorded. The
// test there is a floor on the gain; the constraint is on the score each
// tested gain stands for, in scan order up to the move that stops.
template <class G, bool kBlack>
int32_t LeafNodeRange(SearchRun& run, const typename G::Pos& p, int& bestCell, int32_t cutBound,
                      BoundRange& range) {
  bestCell = -1;
  if (!TickGoesOn(run)) return kBlack ? -kStartBest : kStartBest;
  const typename G::Bits moves = G::Moves(p);
  if (p.stones + 1 == run.cellCount)
    return FullBoardLeavesRange<G, kBlack>(run, p, moves, bestCell, cutBound, range);
  const int32_t floor = kBlack ? cutBound - p.value : p.value - cutBound;
  int32_t bestGain = 0;
  int chosen = -1;
  int64_t tried = 0;
  const int64_t count = G::Count(moves);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    const int32_t gain = G::Gain(p, cell);
    ++tried;
    if (gain > bestGain) {
      bestGain = gain;
      chosen = cell;
    }
    const bool stops = gain < floor;
    if (tried != count) Constrain<kBlack>(range, kBlack ? p.value + gain : p.value - gain, stops);
    if (stops) break;
  }
  run.leaves += tried;
  bestCell = chosen;
  if (chosen < 0) return kBlack ? -kStartBest : kStartBest;
  return kBlack ? p.value + bestGain : p.value - bestGain;
}

// An invocation whose cutBound is the measured B: SearchNode of
// FastSearch.h with its stop tests recorded; everything below it is the
// plain cut search.
template <class G, bool kBlack>
int32_t SearchNodeRange(SearchRun& run, const typename G::Pos& p, int32_t depth, int& bestCell,
                        int32_t cutBound, int32_t childBound, BoundRange& range) {
  if (AllLeaves<G>(p, depth)) return LeafNodeRange<G, kBlack>(run, p, bestCell, cutBound, range);
  int32_t best = kBlack ? -kStartBest : kStartBest;
  bestCell = -1;
  if (!TickGoesOn(run)) return best;
  const typename G::Bits moves = G::Moves(p);
  const int64_t count = G::Count(moves);
  int64_t tried = 0;
  int chosen = -1;
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    typename G::Pos child;
    const int32_t gain = G::Play(p, cell, child);
    child.value = kBlack ? p.value + gain : p.value - gain;
    child.stones = p.stones + 1;
    ++tried;
    int reply;
    const int32_t value = AllLeaves<G>(child, depth - 1)
                              ? LeafNode<G, true, !kBlack>(run, child, reply, childBound)
                              : SearchNode<G, true, !kBlack>(run, child, depth - 1, reply, childBound, best);
    if (run.stopped) break;
    if (reply != -1 && Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
    const bool stops = Stops<true, kBlack>(value, cutBound);
    if (tried != count) Constrain<kBlack>(range, value, stops);
    if (stops) break;
  }
  bestCell = chosen;
  return best;
}

// The reply R itself, side kBlack, searched with (cutBound, childBound = B):
// its replies are the invocations whose tests are recorded. When R's moves
// are leaves, B is read nowhere and the range stays unbounded.
template <class G, bool kBlack>
int32_t ReplyRange(SearchRun& run, const typename G::Pos& p, int32_t depth, int& bestCell, int32_t cutBound,
                   int32_t childBound, BoundRange& range) {
  if (AllLeaves<G>(p, depth)) return LeafNode<G, true, kBlack>(run, p, bestCell, cutBound);
  int32_t best = kBlack ? -kStartBest : kStartBest;
  bestCell = -1;
  if (!TickGoesOn(run)) return best;
  const typename G::Bits moves = G::Moves(p);
  int chosen = -1;
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    typename G::Pos child;
    const int32_t gain = G::Play(p, cell, child);
    child.value = kBlack ? p.value + gain : p.value - gain;
    child.stones = p.stones + 1;
    int reply;
    const int32_t value =
        AllLeaves<G>(child, depth - 1)
            ? LeafNodeRange<G, !kBlack>(run, child, reply, childBound, range)
            : SearchNodeRange<G, !kBlack>(run, child, depth - 1, reply, childBound, best, range);
    if (run.stopped) break;
    if (reply != -1 && Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
    if (Stops<true, kBlack>(value, cutBound)) break;
  }
  bestCell = chosen;
  return best;
}

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
