// The full search of a subtree on several threads.
#pragma once

#include <cstdint>

#include "engine/Engine.h"

namespace reversi {

// The full search of board (n x n, colour to move) on up to `threads`
// threads, with exactly the value, choice and leaf count of kernel.Full.
int32_t ThreadedFull(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount,
                     int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int64_t& leaves,
                     int32_t threads, Pacer* pacer);

}  // namespace reversi
