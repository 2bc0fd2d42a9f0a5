// Placeholder until the bitboard kernels land: no fast kernel yet.
#include "engine/FastKernel.h"

namespace reversi {

const SubtreeKernel* FastKernelFor(int32_t) { return nullptr; }

}  // namespace reversi
