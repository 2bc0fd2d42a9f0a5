// Printing a search's answer in a test's failure message, for the tests of
// the kernels and the threaded searches.
#pragma once

#include <ostream>

#include "engine/Engine.h"

namespace reversi {

inline std::ostream& operator<<(std::ostream& out, const SearchAnswer& a) {
  return out << "(" << a.x << ", " << a.y << ") value " << a.value << " leaves " << a.leaves;
}

}  // namespace reversi
