// reversi-engine bench: leaves per second of both kernels on fixed positions.
#pragma once

#include <ostream>

namespace reversi {

// Runs the fixed benchmark set, prints one line per position and the total
// leaf count last; returns the process exit status.
int RunBench(std::ostream& out);

}  // namespace reversi
