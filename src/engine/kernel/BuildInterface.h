// Inside the engine: the builds of the fast kernels, and the one search
// they share. KernelChoice.h is the way in from outside.
#pragma once

#include <cstdint>

#include "engine/Engine.h"

namespace reversi::builds {

// The board sizes come in groups, and each build of the kernels is
// compiled once for each group (BuildUnit.cpp, with REVERSI_SIZE_GROUP
// set), so that no compile is large and the groups compile side by side.
// Group g holds the sizes from kSizeGroupFirst[g] up to the next group's
// first. src/engine/CMakeLists.txt compiles kSizeGroups of them.
constexpr int32_t kSizeGroupFirst[] = {kMinSize, 9, 12, 15, 18};
constexpr int kSizeGroups = static_cast<int>(sizeof kSizeGroupFirst / sizeof kSizeGroupFirst[0]);

constexpr int32_t SizeGroupLast(int group) {
  return group + 1 < kSizeGroups ? kSizeGroupFirst[group + 1] - 1 : kMaxSize;
}

constexpr int SizeGroupOf(int32_t n) {
  int group = 0;
  while (group + 1 < kSizeGroups && n >= kSizeGroupFirst[group + 1]) ++group;
  return group;
}

// The kernels of one group in each build: for every processor, for x86-64
// processors with the population count and for those with AVX2 too. For(n)
// takes an n x n board of the group's sizes. Only the baseline build is in
// every program; the others are on x86-64.
template <int kGroup>
struct BaselineKernels {
  static const SubtreeKernel* For(int32_t n);
};
template <int kGroup>
struct PopcntKernels {
  static const SubtreeKernel* For(int32_t n);
};
template <int kGroup>
struct Avx2Kernels {
  static const SubtreeKernel* For(int32_t n);
};

// The cell-by-cell search on a copy of board, for a board the bitboards
// cannot hold.
// (cut: the cut search, else the full search; shown as for the kernels.)
SearchAnswer SearchCopy(const SubtreeQuestion& q, bool cut, Pacer* pacer, int64_t* shown);

}  // namespace reversi::builds
