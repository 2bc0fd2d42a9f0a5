// reversi-engine search: choose a move for a position read from a file or
// standard input, printing the search's display events and then one result
// line, "move X Y value V leaves L".
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/PositionReader.h"
#include "engine/Engine.h"

namespace reversi::cli {

struct SearchOptions {
  int32_t depth = 6;
  bool full = false;  // the full search instead of the cut search
  char side = kBlack;
  bool progress = false;
  bool trace = false;
  bool scores = false;  // move-score displays
  bool cells = false;   // leaf displays
  int32_t threads = 0;  // threads for the kernels; 0: DefaultThreads()
  std::string file = "-";
};

enum class ArgsOutcome { kRun, kHelp, kError };

// Parses the arguments after "search". On kError, error says what is wrong.
ArgsOutcome ParseSearchArgs(const std::vector<std::string>& args, SearchOptions& options, std::string& error);

// Searches pos (restored afterwards) and prints the display events that the
// options ask for to events.
SearchAnswer RunSearch(const SearchOptions& options, Position& pos, std::ostream& events);

// "move X Y value V leaves L"
std::string FormatResult(const SearchAnswer& result);

// The whole subcommand: returns the exit status (0, or 2 for bad input,
// after one line on err and nothing on out).
int SearchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage text of the command, several lines.
const char* Usage();

}  // namespace reversi::cli
