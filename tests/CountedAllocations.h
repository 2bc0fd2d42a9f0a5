// A count of every allocation of a test program that links
// CountedAllocations.cpp, which replaces the program's operator new.
#pragma once

#include <cstdint>

namespace reversi::test {

int64_t Allocations();

}  // namespace reversi::test
