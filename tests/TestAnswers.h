// Printing a search's answer in a test's failure message, and counting the
// process's threads, for the tests of the kernels and the threaded searches.
#pragma once

#include <dirent.h>

#include <ostream>

#include "engine/Engine.h"

namespace reversi {

inline std::ostream& operator<<(std::ostream& out, const SearchAnswer& a) {
  return out << "(" << a.x << ", " << a.y << ") value " << a.value << " leaves " << a.leaves;
}

namespace test {

// The threads of this process now, from /proc.
inline int ThreadsOfProcess() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

}  // namespace test
}  // namespace reversi
