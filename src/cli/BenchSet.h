// The fixed positions of `reversi-engine bench`, and the search of one of
// them by either kernel, so that the tests can check the bench's leaf total.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/kernel/KernelChoice.h"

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

// Plays the bench's fixed game of `plies` moves from the start of an n x n
// board (each move drawn from the legal ones by a generator seeded with the
// size); returns the side to move then.
char PlayFixedGame(char* board, int32_t n, int32_t plies);

// The set, in the order the bench prints it.
std::vector<BenchPosition> BenchPositions();

// Searches one position: cell by cell when fast is false, else with the
// position's fast kernel in the given build.
SearchAnswer SearchPosition(const BenchPosition& p, bool fast, KernelBuild build = ActiveKernelBuild());

// The full search of a position by the fast kernel: leaf by leaf, or by
// the shortcut (count and bounded value) on the given number of threads.
enum class FullWay { kEveryLeaf, kShortcut };
SearchAnswer FullAnswer(const BenchPosition& p, FullWay way, int32_t threads,
                        KernelBuild build = BestKernelBuild());

// Full searches of 6 x 6 and 8 x 8 positions at depths 9 and 10, for the
// shortcut's table of the bench.
std::vector<BenchPosition> DeepFullPositions();

// The sum of the leaves over the positions (only the cheap ones when
// cheapOnly), searched as SearchPosition does.
int64_t TotalLeaves(bool fast, bool cheapOnly, KernelBuild build = ActiveKernelBuild());

}  // namespace reversi::bench
