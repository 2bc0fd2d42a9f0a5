// The fast kernels' way in: the build that this processor runs best.
//
// The kernels are compiled for every x86-64 processor (with the population
// count instruction) and again for processors with AVX2, which most x86-64
// processors made since 2015 have; the choice is made from what the
// processor reports. Both builds give the same answers; the tests compare
// each with the cell-by-cell searches.
#include "engine/FastKernel.h"

#include <cstring>

#include "engine/KernelBuilds.h"

namespace reversi {

namespace builds {

int32_t SearchCopy(const char* board, int32_t n, int32_t cellCount, int32_t depth, char colour,
                   int32_t& bestX, int32_t& bestY, bool cut, int32_t cutBound, int32_t childBound,
                   int64_t& leaves, Pacer* pacer) {
  char copy[kBoardBytes];
  std::memcpy(copy, board, kBoardBytes);
  int32_t cellScore[kBoardBytes];
  SearchSettings settings;
  settings.depthSetting = -1;
  SearchContext ctx;
  ctx.board = copy;
  ctx.n = n;
  ctx.cellCount = cellCount;
  ctx.cellScore = cellScore;
  ctx.boardsThought = &leaves;
  ctx.settings = &settings;
  ctx.pacer = pacer;
  return cut ? CutSearch(ctx, depth, colour, bestX, bestY, cutBound, childBound)
             : FullSearch(ctx, depth, colour, bestX, bestY);
}

}  // namespace builds

namespace {

bool ProcessorRuns(KernelBuild build) {
  switch (build) {
    case KernelBuild::kPortable:
      return true;
    case KernelBuild::kAvx2:
#if defined(REVERSI_AVX2_KERNELS)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
  }
  return false;
}

}  // namespace

const SubtreeKernel* FastKernelFor(int32_t n, KernelBuild build) {
  if (n < kMinSize || n > kMaxSize || !ProcessorRuns(build)) return nullptr;
#if defined(REVERSI_AVX2_KERNELS)
  if (build == KernelBuild::kAvx2) return builds::Avx2KernelFor(n);
#endif
  return builds::PortableKernelFor(n);
}

KernelBuild BestKernelBuild() {
  static const KernelBuild best =
      ProcessorRuns(KernelBuild::kAvx2) ? KernelBuild::kAvx2 : KernelBuild::kPortable;
  return best;
}

const char* KernelBuildName(KernelBuild build) { return build == KernelBuild::kAvx2 ? "AVX2" : "portable"; }

const SubtreeKernel* FastKernelFor(int32_t n) { return FastKernelFor(n, BestKernelBuild()); }

}  // namespace reversi
