// The full search of a position with no display, spread over threads.
#pragma once

#include <cstdint>

#include "engine/Engine.h"

namespace reversi {

// The full search's value, choice and leaf count for the question, exactly
// those of FullSearch with no display, computed by kernel's FullCount,
// FullValue and FullWindow on up to `threads` threads; shown (may be null)
// as for the kernels (SubtreeKernel).
//
// threads <= 1: kernel.Full on the calling thread alone, ticking pacer as
// it goes; no other thread is started.
//
// threads > 1: worker threads (started and joined inside the call; none
// outlives it) count the leaves of the subtrees two to five plies down, in
// scan order, and search the top-level moves, side by side in one pass.
// When pacer is given, the calling thread searches nothing: it keeps
// shown current (the leaves of the subtrees counted so far) and calls
// pacer->TickStopped() about every 10 ms, so that a host pumps its events at the
// pacer's interval. Workers never touch pacer.
//
// A stop (pacer->TickStopped() returning true, that is the host's Stopped()) sets
// a flag that every worker reads at every inner node: each returns within
// a few milliseconds, tasks not begun are skipped, and the call returns as
// soon as they have, with a meaningless answer and pacer->stopped() true.
SearchAnswer ThreadedFull(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads,
                          Pacer* pacer, int64_t* shown);

}  // namespace reversi
