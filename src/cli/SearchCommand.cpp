/*
 * Carries the search subcommand from its arguments to its result line. SearchCommand parses the
 * options, reads the position, has RunSearch search it and prints the result last, on the same
 * stream as the display events. RunSearch takes one of two paths: the threaded kernels when no
 * display is asked for, else a search that reports to an EventPrinter. Bad arguments or input end
 * with status 2 before any search starts, and a failed write of the output with status 1.
 */
#include "cli/SearchCommand.h"

#include "cli/EventPrinter.h"
#include "engine/Engine.h"
#include "engine/kernel/KernelChoice.h"
#include "engine/threads/ParallelCut.h"
#include "engine/threads/ParallelFull.h"
#include "engine/threads/Workers.h"

namespace reversi::cli {

namespace {

constexpr int32_t kMaxDepth = 20;

// The limit of three characters keeps value at 999 or less, so it cannot overflow before the range
// check. Leading zeros pass ("007" is 7), a sign does not, and depth is left unchanged on failure.
bool ParseDepth(const std::string& text, int32_t& depth) {
  if (text.empty() || text.size() > 3) return false;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxDepth) return false;
  depth = value;
  return true;
}

// The option that the flag name sets, or nullptr when it is none.
bool* FlagOf(const std::string& name, SearchOptions& options) {
  if (name == "--full") return &options.full;
  if (name == "--progress") return &options.progress;
  if (name == "--trace") return &options.trace;
  if (name == "--scores") return &options.scores;
  if (name == "--cells") return &options.cells;
  return nullptr;
}

// Sets the option of a name that takes a value (--depth, --threads or
// --side); false, with the error, when the value is not one it takes.
bool SetValue(const std::string& name, const std::string& value, SearchOptions& options, std::string& error) {
  // The last branch takes every name other than --depth and --threads as --side, so the caller
  // must have checked the name first, as ParseSearchArgs does.
  if (name == "--depth") {
    if (ParseDepth(value, options.depth)) return true;
    error = "--depth: '" + value + "' is not a depth from 0 to " + std::to_string(kMaxDepth);
  } else if (name == "--threads") {
    if (ParseThreads(value.c_str(), options.threads)) return true;
    error = "--threads: '" + value + "' is not a thread count from 1 to " + std::to_string(kMaxThreads);
  } else {
    if (value == "B" || value == "W") {
      options.side = value[0];
      return true;
    }
    error = "--side: '" + value + "' is not B or W";
  }
  return false;
}

}  // namespace

// The limits and defaults are written out as plain text here, so a change to kMaxDepth or to the
// defaults in SearchOptions has to be repeated in this string.
const char* Usage() {
  return "usage: reversi-engine search [--depth D] [--full] [--side B|W] [--progress]\n"
         "                             [--trace] [--scores] [--cells] [--threads T] [FILE]\n"
         "       reversi-engine bench\n"
         "       reversi-engine --version\n"
         "\n"
         "search reads a position from FILE, or from standard input when FILE is\n"
         "missing or \"-\": N lines of N cells (4 <= N <= 20), the top row first,\n"
         "'B' black, 'W' white, '.' empty; blank lines and lines starting with '#'\n"
         "are skipped. It prints \"move X Y value V leaves L\" (X and Y are -1 when\n"
         "no move is chosen), after the display events that the options ask for.\n"
         "\n"
         "  --depth D   search depth, 0 to 20 (default 6)\n"
         "  --full      the full search instead of the cut search\n"
         "  --side S    the side to move, B or W (default B)\n"
         "  --progress  print \"progress P\" at every progress caption\n"
         "  --trace     print \"draw\" at every trace redraw\n"
         "  --scores    print \"scores x,y=s ...\" and \"pause\" for every move-score display\n"
         "  --cells     print \"cells V x,y=s ...\" and \"pause\" at every leaf\n"
         "  --threads T threads for the search, 1 to 256 (default: REVERSI_THREADS,\n"
         "              or every hardware thread)\n"
         "\n"
         "bench measures the search kernels on fixed positions.\n"
         "--version prints the version of the program.\n";
}

// Goes through the arguments once and stores each option as it is met, so a repeated --depth keeps
// the last value, while a second file is an error. On kHelp or kError, options may already be
// partly filled.
ArgsOutcome ParseSearchArgs(const std::vector<std::string>& args, SearchOptions& options,
                            std::string& error) {
  bool haveFile = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is the name of standard input, not an option. The test for an empty argument must
    // come before arg[0] is read, and after "--" even a name such as "-x" is a file.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      if (haveFile) {
        error = "more than one input file: '" + options.file + "' and '" + arg + "'";
        return ArgsOutcome::kError;
      }
      options.file = arg;
      haveFile = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Returns at once, so mistakes after --help go unreported, while one before it has already
    // ended the parse.
    if (arg == "--help" || arg == "-h") return ArgsOutcome::kHelp;

    std::string name = arg;
    std::string value;
    bool hasValue = false;
    const size_t eq = arg.find('=');
    // Splits at the first '=': "--depth=8" becomes name "--depth" and value "8". An argument with
    // a single dash stays whole.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }

    if (bool* flag = FlagOf(name, options)) {
      if (hasValue) {
        error = "option " + name + " takes no value";
        return ArgsOutcome::kError;
      }
      *flag = true;
      continue;
    }

    // The name is checked before a value is fetched, so a mistyped last option is reported as
    // unknown and not as lacking a value.
    if (name != "--depth" && name != "--side" && name != "--threads") {
      error = "unknown option '" + name + "'";
      return ArgsOutcome::kError;
    }
    if (!hasValue) {
      if (i + 1 == args.size()) {
        error = "option " + name + " needs a value";
        return ArgsOutcome::kError;
      }
      // Takes the next argument whatever it looks like: in "--depth --full" the value is "--full",
      // which ParseDepth then refuses. Advancing i keeps the loop from reading it again.
      value = args[++i];
    }
    if (!SetValue(name, value, options, error)) return ArgsOutcome::kError;
  }
  return ArgsOutcome::kRun;
}

SearchAnswer RunSearch(const SearchOptions& options, Position& pos, std::ostream& events) {
  const int32_t n = pos.n;
  const int32_t cellCount = n * n;
  // Built ahead of the choice of path because both use it: the threaded searches take it whole,
  // and CutSearch below takes its two bounds.
  const SubtreeQuestion q = TopQuestion(pos.board.data(), n, options.depth, options.side);
  const SubtreeKernel* kernel = FastKernelFor(n);
  const bool displays = options.progress || options.trace || options.scores || options.cells;

  SearchAnswer r;
  // Any display option, or a size without a fast kernel, leads to the search below, where
  // options.threads has no effect.
  if (kernel && !displays) {
    const int32_t threads = options.threads > 0 ? options.threads : DefaultThreads();
    return options.full ? ThreadedFull(*kernel, q, threads, nullptr, nullptr)
                        : ThreadedCut(*kernel, q, threads, nullptr, nullptr);
  }

  SearchSettings settings;
  // Set even without --progress; the printer then drops the captions itself.
  settings.progressDepth = options.depth;
  settings.trace = options.trace;
  settings.moveScores = options.scores;
  settings.cellScores = options.cells;
  EventPrinter printer(events, n, options.progress);
  int32_t cellScore[kBoardBytes] = {};
  // The context is given pointers to cellScore, r.leaves and settings, so these must stay alive
  // until the search returns.
  SearchContext ctx(pos.board.data(), n, cellCount, cellScore, &r.leaves, &settings);
  ctx.host = &printer;
  ctx.kernel = kernel;
  r.value = options.full ? FullSearch(ctx, options.depth, options.side, r.x, r.y)
                         : CutSearch(ctx, options.depth, options.side, r.x, r.y, q.cutBound, q.childBound);
  return r;
}

std::string FormatResult(const SearchAnswer& r) {
  return "move " + std::to_string(r.x) + " " + std::to_string(r.y) + " value " + std::to_string(r.value) +
         " leaves " + std::to_string(r.leaves);
}

int SearchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SearchOptions options;
  std::string error;
  switch (ParseSearchArgs(args, options, error)) {
    case ArgsOutcome::kHelp:
      out << Usage();
      return 0;
    case ArgsOutcome::kError:
      err << "reversi-engine: " << error << "\n";
      return 2;
    case ArgsOutcome::kRun:
      break;
  }
  std::string text;
  Position pos;
  // The order matters: the text is parsed only once reading has succeeded, so error holds the
  // message of the step that failed.
  if (!ReadInput(options.file, text, error) || !ParsePosition(text, pos, error)) {
    err << "reversi-engine: " << error << "\n";
    return 2;
  }
  const SearchAnswer result = RunSearch(options, pos, out);
  out << FormatResult(result) << "\n";
  // Flushed before the test, since a write error may show only when the buffered text goes out.
  out.flush();
  if (!out) {
    err << "reversi-engine: cannot write the result\n";
    return 1;
  }
  return 0;
}

}  // namespace reversi::cli
