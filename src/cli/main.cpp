// reversi-engine: the computer player of the game from a terminal.
//   reversi-engine search [options] [FILE]   choose a move for a position
//   reversi-engine bench                      measure the search kernels
//   reversi-engine --version                  print the version
// REVERSI_KERNEL=baseline|popcnt|avx2 forces a build of the fast kernels.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Bench.h"
#include "cli/SearchCommand.h"
#include "engine/kernel/KernelChoice.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "reversi-engine: missing subcommand, expected search or bench (see --help)\n";
    return 2;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << reversi::cli::Usage();
    return 0;
  }
  // REVERSI_VERSION is the project version, given by the build.
  if (command == "--version") {
    if (!rest.empty()) {
      std::cerr << "reversi-engine: --version takes no arguments, got '" << rest[0] << "'\n";
      return 2;
    }
    std::cout << "reversi-engine " REVERSI_VERSION "\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
  if (command == "search" || command == "bench") {
    // A build forced by REVERSI_KERNEL that this processor cannot run is
    // refused here, before any kernel is chosen.
    const reversi::KernelRequest kernel = reversi::RequestedKernelBuild();
    if (!kernel.ok) {
      std::cerr << "reversi-engine: " << kernel.problem << "\n";
      return 2;
    }
  }
  if (command == "search") return reversi::cli::SearchCommand(rest, std::cout, std::cerr);
  if (command == "bench") {
    if (!rest.empty()) {
      std::cerr << "reversi-engine: bench takes no arguments, got '" << rest[0] << "'\n";
      return 2;
    }
    const int status = reversi::RunBench(std::cout);
    std::cout.flush();
    return status;
  }
  std::cerr << "reversi-engine: unknown subcommand '" << command
            << "', expected search or bench (see --help)\n";
  return 2;
}
