// The fast kernels' way in: the build that this processor runs best.
//
// The kernels are compiled for every processor (on x86-64 the baseline of
// 2003, with no population-count instruction), again for x86-64 processors
// with the population count (nearly all made since 2009) and again for those
// with AVX2 (most made since 2015); the choice is made from what the
// processor reports, or forced by REVERSI_KERNEL. All builds give the same
// answers; the tests compare each with the cell-by-cell searches.
#include "engine/kernel/KernelChoice.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/kernel/BuildInterface.h"

namespace reversi {

namespace builds {

SearchAnswer SearchCopy(const SubtreeQuestion& q, bool cut, Pacer* pacer, int64_t* shown) {
  char copy[kBoardBytes];
  std::memcpy(copy, q.board, kBoardBytes);
  int32_t cellScore[kBoardBytes];
  SearchSettings settings;
  settings.progressDepth = -1;
  const int64_t start = shown ? *shown : 0;
  int64_t leaves = start;
  SearchContext ctx(copy, q.n, q.cellCount, cellScore, shown ? shown : &leaves, &settings);
  ctx.pacer = pacer;
  SearchAnswer a;
  a.value = cut ? CutSearch(ctx, q.depth, q.colour, a.x, a.y, q.cutBound, q.childBound)
                : FullSearch(ctx, q.depth, q.colour, a.x, a.y);
  a.leaves = *ctx.boardsThought - start;
  return a;
}

}  // namespace builds

namespace {

// The kernel of one build for n, from the compile of n's group of sizes.
template <template <int> class Kernels, int... kGroups>
const SubtreeKernel* KernelIn(int32_t n, std::integer_sequence<int, kGroups...>) {
  using Entry = const SubtreeKernel* (*)(int32_t);
  static constexpr Entry kEntries[] = {&Kernels<kGroups>::For...};
  return kEntries[builds::SizeGroupOf(n)](n);
}

template <template <int> class Kernels>
const SubtreeKernel* KernelIn(int32_t n) {
  return KernelIn<Kernels>(n, std::make_integer_sequence<int, builds::kSizeGroups>{});
}

constexpr KernelBuild kBuilds[] = {KernelBuild::kBaseline, KernelBuild::kPopcnt, KernelBuild::kAvx2};

// Asked once for each build.
bool ProcessorRuns(KernelBuild build) {
  const auto runs = [](KernelBuild b) { return KernelBuildInProgram(b) && ProcessorLacks(b).empty(); };
  static const bool popcnt = runs(KernelBuild::kPopcnt);
  static const bool avx2 = runs(KernelBuild::kAvx2);
  switch (build) {
    case KernelBuild::kBaseline:
      return true;
    case KernelBuild::kPopcnt:
      return popcnt;
    case KernelBuild::kAvx2:
      return avx2;
  }
  return false;
}

}  // namespace

bool KernelBuildInProgram(KernelBuild build) {
  switch (build) {
    case KernelBuild::kBaseline:
      return true;
    case KernelBuild::kPopcnt:
#if defined(REVERSI_POPCNT_KERNELS)
      return true;
#else
      return false;
#endif
    case KernelBuild::kAvx2:
#if defined(REVERSI_AVX2_KERNELS)
      return true;
#else
      return false;
#endif
  }
  return false;
}

std::string ProcessorLacks(KernelBuild build) {
  std::string lacks;
#if defined(__x86_64__)
  // This code and all that runs before it is built for every x86-64
  // processor; only the kernels of the build asked for use more.
  const auto need = [&lacks](bool has, const char* feature) {
    if (!has) lacks += (lacks.empty() ? "" : ", ") + std::string(feature);
  };
  __builtin_cpu_init();
  if (build == KernelBuild::kPopcnt || build == KernelBuild::kAvx2)
    need(__builtin_cpu_supports("popcnt"), "POPCNT");
  if (build == KernelBuild::kAvx2) {
    need(__builtin_cpu_supports("avx2"), "AVX2");
    // Every processor with AVX2 so far has these too; the build uses them
    // for the shifts and counts of the flip scan.
    need(__builtin_cpu_supports("bmi"), "BMI1");
    need(__builtin_cpu_supports("bmi2"), "BMI2");
    need(__builtin_cpu_supports("lzcnt"), "LZCNT");
  }
#else
  if (build != KernelBuild::kBaseline) lacks = "an x86-64 processor";
#endif
  return lacks;
}

const SubtreeKernel* FastKernelFor(int32_t n, KernelBuild build) {
  if (n < kMinSize || n > kMaxSize || !ProcessorRuns(build)) return nullptr;
  switch (build) {
    case KernelBuild::kBaseline:
      return KernelIn<builds::BaselineKernels>(n);
    case KernelBuild::kPopcnt:
#if defined(REVERSI_POPCNT_KERNELS)
      return KernelIn<builds::PopcntKernels>(n);
#else
      return nullptr;
#endif
    case KernelBuild::kAvx2:
#if defined(REVERSI_AVX2_KERNELS)
      return KernelIn<builds::Avx2Kernels>(n);
#else
      return nullptr;
#endif
  }
  return nullptr;
}

KernelBuild BestKernelBuild() {
  static const KernelBuild best = [] {
    KernelBuild b = KernelBuild::kBaseline;
    for (KernelBuild build : kBuilds)
      if (ProcessorRuns(build)) b = build;
    return b;
  }();
  return best;
}

const char* KernelBuildName(KernelBuild build) {
  switch (build) {
    case KernelBuild::kBaseline:
      return "baseline";
    case KernelBuild::kPopcnt:
      return "popcnt";
    case KernelBuild::kAvx2:
      return "avx2";
  }
  return "?";
}

KernelRequest RequestedKernelBuild() {
  KernelRequest r;
  r.build = BestKernelBuild();
  const char* name = std::getenv("REVERSI_KERNEL");
  if (!name || !*name) return r;
  const std::string asked = std::string("REVERSI_KERNEL=") + name + ": ";
  for (KernelBuild build : kBuilds) {
    if (std::strcmp(name, KernelBuildName(build)) != 0) continue;
    if (!KernelBuildInProgram(build)) {
      r.ok = false;
      r.problem = asked + "this program has no " + name + " build";
    } else if (const std::string lacks = ProcessorLacks(build); !lacks.empty()) {
      r.ok = false;
      r.problem = asked + "this processor lacks " + lacks;
    } else {
      r.build = build;
    }
    return r;
  }
  r.ok = false;
  r.problem = asked + "unknown build, expected baseline, popcnt or avx2";
  return r;
}

KernelBuild TakeKernelBuild(const KernelRequest& request, std::FILE* errors) {
  if (!request.ok)
    std::fprintf(errors, "%s: %s; using the %s build\n", program_invocation_short_name,
                 request.problem.c_str(), KernelBuildName(request.build));
  return request.build;
}

KernelBuild ActiveKernelBuild() {
  static const KernelBuild active = TakeKernelBuild(RequestedKernelBuild(), stderr);
  return active;
}

const SubtreeKernel* FastKernelFor(int32_t n) { return FastKernelFor(n, ActiveKernelBuild()); }

}  // namespace reversi
