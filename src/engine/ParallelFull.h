// The full search of a position with no display, spread over threads.
#pragma once

#include <cstdint>

#include "engine/Engine.h"

namespace reversi {

// The full search's value, choice (bestX, bestY, -1 and -1 for none) and
// leaf count (added to leaves) for colour on board, exactly those of
// FullSearch with no display, computed by kernel's FullCount, FullValue and
// FullWindow on up to `threads` threads.
//
// threads <= 1: kernel.Full on the calling thread alone, ticking pacer as
// it goes; no other thread is started.
//
// threads > 1: worker threads (started and joined inside the call; none
// outlives it) first count the leaves of the subtrees two to five plies
// down, in scan order, and then search the top-level moves side by side.
// When pacer is given, the calling thread searches nothing: it keeps
// leaves current (the leaves of the subtrees counted so far) and calls
// pacer->TickStopped() about every 10 ms, so that a host pumps its events at the
// pacer's interval. Workers never touch pacer.
//
// A stop (pacer->TickStopped() returning true, that is the host's Stopped()) sets
// a flag that every worker reads at every inner node: each returns within
// a few milliseconds, tasks not begun are skipped, and the call returns as
// soon as they have, with a meaningless answer and pacer->stopped() true.
int32_t ThreadedFull(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount,
                     int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int64_t& leaves,
                     int32_t threads, Pacer* pacer);

}  // namespace reversi
