// Inside the engine: the builds of the fast kernels, and the one search
// they share. FastKernel.h is the way in from outside.
#pragma once

#include <cstdint>

#include "engine/Engine.h"

namespace reversi::builds {

// The kernels in each build (FastKernelBuild.cpp, compiled once for each):
// for every processor, for x86-64 processors with the population count and
// for those with AVX2 too. Each takes an n x n board, 4 <= n <= 20. Only
// the baseline build is in every program; the others are on x86-64.
const SubtreeKernel* BaselineKernelFor(int32_t n);
const SubtreeKernel* PopcntKernelFor(int32_t n);
const SubtreeKernel* Avx2KernelFor(int32_t n);

// The cell-by-cell search on a copy of board, for a board the bitboards
// cannot hold.
int32_t SearchCopy(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour,
                   int32_t& bestX, int32_t& bestY, bool cut, int32_t cutBound, int32_t childBound,
                   int64_t& leaves, Pacer* pacer);

}  // namespace reversi::builds
