// Placeholder until the benchmark set lands.
#include "Bench.h"

namespace reversi {

int RunBench(std::ostream& out) {
  out << "bench: not built yet\n";
  return 1;
}

}  // namespace reversi
