// The kernel builds that a processor has what they need for, found apart
// from the program's own detection, for the tests to hold it against.
#pragma once

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace reversi::test {

// In the program's order, best last: from REVERSI_TEST_BUILDS when the
// program runs on an emulated processor ("baseline popcnt"), else from this
// processor's own report (CPUID).
inline std::vector<std::string> RunnableBuilds() {
  std::vector<std::string> builds;
  if (const char* listed = std::getenv("REVERSI_TEST_BUILDS")) {
    std::istringstream in(listed);
    for (std::string b; in >> b;) builds.push_back(b);
    return builds;
  }
  builds.push_back("baseline");
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_POPCNT)) return builds;
  builds.push_back("popcnt");
  // AVX2 also needs the system to keep the 256-bit registers (XCR0 bits 1
  // and 2).
  if (!(c & bit_OSXSAVE)) return builds;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6 || !__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX2)) return builds;
  builds.push_back("avx2");
#endif
  return builds;
}

}  // namespace reversi::test
