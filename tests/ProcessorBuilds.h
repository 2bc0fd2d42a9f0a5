// The kernel builds that the tests expect to run here, and what the program
// says of the others.
//
// On a processor of its own the program's rule decides (the builds it holds
// whose needs ProcessorLacks finds met): the tests then check that the
// program keeps to that rule everywhere. On an emulated processor the test
// is told which builds that processor runs (REVERSI_TEST_BUILDS, such as
// "baseline popcnt"), and the program's detection is held against that.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/kernel/KernelChoice.h"

namespace reversi::test {

constexpr KernelBuild kEveryBuild[] = {KernelBuild::kBaseline, KernelBuild::kPopcnt, KernelBuild::kAvx2};

// The processor's builds as told, or empty when nothing was told.
inline std::vector<std::string> ToldBuilds() {
  std::vector<std::string> builds;
  if (const char* listed = std::getenv("REVERSI_TEST_BUILDS")) {
    std::istringstream in(listed);
    for (std::string b; in >> b;) builds.push_back(b);
  }
  return builds;
}

// The builds of this program that this processor runs, in the program's
// order, best last.
inline std::vector<std::string> RunnableBuilds() {
  const std::vector<std::string> told = ToldBuilds();
  std::vector<std::string> builds;
  for (KernelBuild build : kEveryBuild) {
    const std::string name = KernelBuildName(build);
    const bool runs = told.empty() ? ProcessorLacks(build).empty()
                                   : std::find(told.begin(), told.end(), name) != told.end();
    if (runs && KernelBuildInProgram(build)) builds.push_back(name);
  }
  return builds;
}

inline bool Runnable(const std::string& name) {
  const std::vector<std::string> runnable = RunnableBuilds();
  return std::find(runnable.begin(), runnable.end(), name) != runnable.end();
}

// Why REVERSI_KERNEL=<build> is refused here, as the program words it after
// "REVERSI_KERNEL=<name>: "; empty when the build runs. On a processor that
// was told, what it lacks follows from its builds: a processor without the
// population count has none of the AVX2 build's extras either.
inline std::string Refusal(KernelBuild build) {
  const std::string name = KernelBuildName(build);
  if (!KernelBuildInProgram(build)) return "this program has no " + name + " build";
  if (Runnable(name)) return "";
  const std::vector<std::string> told = ToldBuilds();
  if (told.empty()) return "this processor lacks " + ProcessorLacks(build);
  const bool popcnt = std::find(told.begin(), told.end(), "popcnt") != told.end();
  if (build == KernelBuild::kPopcnt) return "this processor lacks POPCNT";
  return popcnt ? "this processor lacks AVX2, BMI1, BMI2, LZCNT"
                : "this processor lacks POPCNT, AVX2, BMI1, BMI2, LZCNT";
}

}  // namespace reversi::test
