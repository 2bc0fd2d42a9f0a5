// Fast kernels for whole subtrees with no display events: bitboards for
// boards up to 8 x 8 and a multi-word form up to 20 x 20. They give the same
// value, choice and leaf count as the cell-by-cell searches.
#pragma once

#include "engine/Engine.h"

namespace reversi {

// The fast kernel for an n x n board (4 <= n <= 20).
const SubtreeKernel* FastKernelFor(int32_t n);

}  // namespace reversi
