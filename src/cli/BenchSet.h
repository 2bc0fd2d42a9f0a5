// The fixed positions of `reversi-engine bench`, and the search of one of
// them by either kernel, so that the tests can check the bench's leaf total.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/FastKernel.h"

namespace reversi::bench {

struct BenchPosition {
  std::string name;
  int32_t n = 0;
  char colour = kBlack;
  bool cut = false;  // cut search from the top-level bounds, else full search
  int32_t depth = 0;
  std::array<char, kBoardBytes> board{};
  // Small enough for the cell-by-cell search in a test run.
  bool cheap = false;
};

struct BenchAnswer {
  int32_t value = 0;
  int32_t x = -1;
  int32_t y = -1;
  int64_t leaves = 0;
  bool operator==(const BenchAnswer& o) const {
    return value == o.value && x == o.x && y == o.y && leaves == o.leaves;
  }
};

// The set, in the order the bench prints it.
std::vector<BenchPosition> BenchPositions();

// Searches one position: cell by cell when fast is false, else with the
// position's fast kernel in the given build.
BenchAnswer SearchPosition(const BenchPosition& p, bool fast, KernelBuild build = ActiveKernelBuild());

// The sum of the leaves over the positions (only the cheap ones when
// cheapOnly), searched as SearchPosition does.
int64_t TotalLeaves(bool fast, bool cheapOnly, KernelBuild build = ActiveKernelBuild());

}  // namespace reversi::bench
