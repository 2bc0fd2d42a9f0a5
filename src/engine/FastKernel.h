// Fast kernels for whole subtrees with no display events: bitboards for
// boards up to 8 x 8 and a multi-word form up to 20 x 20. They give the same
// value, choice and leaf count as the cell-by-cell searches.
#pragma once

#include "engine/Engine.h"

namespace reversi {

// The kernels come in builds for different processors, with the same
// answers.
enum class KernelBuild {
  kPortable,  // every processor the program runs on
  kAvx2,      // x86-64 processors with AVX2
};

// The fast kernel for an n x n board (4 <= n <= 20) in the build that this
// processor runs best.
const SubtreeKernel* FastKernelFor(int32_t n);

// The same in a given build; nullptr when n is out of range, or the build
// is not in this program or not for this processor.
const SubtreeKernel* FastKernelFor(int32_t n, KernelBuild build);

KernelBuild BestKernelBuild();
const char* KernelBuildName(KernelBuild build);

}  // namespace reversi
