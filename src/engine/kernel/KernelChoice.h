// Fast kernels for whole subtrees with no display events: bitboards for
// boards up to 8 x 8 and a multi-word form up to 20 x 20. They give the same
// value, choice and leaf count as the cell-by-cell searches.
#pragma once

#include <cstdio>
#include <string>

#include "engine/Engine.h"

namespace reversi {

// The kernels come in builds for different processors, with the same
// answers. Everything else in the program runs on every processor.
enum class KernelBuild {
  kBaseline,  // every processor the program runs on
  kPopcnt,    // x86-64 processors with the population-count instruction
  kAvx2,      // x86-64 processors with AVX2 (and the population count, BMI1,
              // BMI2 and LZCNT, which every AVX2 processor so far has)
};

// The fast kernel for an n x n board (4 <= n <= 20) in the build the
// program uses (ActiveKernelBuild).
const SubtreeKernel* FastKernelFor(int32_t n);

// The same in a given build; nullptr when n is out of range, or the build
// is not in this program or not for this processor.
const SubtreeKernel* FastKernelFor(int32_t n, KernelBuild build);

// Whether this program holds the build: the baseline one always, the
// others on x86-64 where they were compiled in.
bool KernelBuildInProgram(KernelBuild build);

// The best build this processor runs.
KernelBuild BestKernelBuild();

// "baseline", "popcnt" or "avx2": the names REVERSI_KERNEL takes.
const char* KernelBuildName(KernelBuild build);

// What this processor lacks for the build, such as "POPCNT" or
// "AVX2, BMI1, BMI2, LZCNT"; empty when it runs the build.
std::string ProcessorLacks(KernelBuild build);

// The build that the environment variable REVERSI_KERNEL asks for
// (baseline, popcnt or avx2), or the best one when it is unset or empty.
// When the name is unknown or the processor cannot run that build, ok is
// false and problem is a one-line reason, such as
// "REVERSI_KERNEL=popcnt: this processor lacks POPCNT".
struct KernelRequest {
  bool ok = true;
  KernelBuild build = KernelBuild::kBaseline;
  std::string problem;
};
KernelRequest RequestedKernelBuild();

// The build the program uses: the requested one when it can run, else the
// best one, after the reason and the build taken instead are written once
// to standard error. Programs that must not go on with another build check
// RequestedKernelBuild first.
KernelBuild ActiveKernelBuild();

// What ActiveKernelBuild does on its first call, with the line written to
// errors.
KernelBuild TakeKernelBuild(const KernelRequest& request, std::FILE* errors);

}  // namespace reversi
