// A one-thread stand-in for the threaded full search: the kernel itself.
#include "engine/ParallelFull.h"

namespace reversi {

int32_t ThreadedFull(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount,
                     int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int64_t& leaves, int32_t,
                     Pacer* pacer) {
  return kernel.Full(board, n, cellCount, depth, colour, bestX, bestY, leaves, pacer);
}

}  // namespace reversi
