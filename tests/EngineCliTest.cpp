// reversi-engine run as a process: its answers on good positions and its
// refusal of bad input (exit status 2, one line on standard error, nothing
// on standard output).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessorBuilds.h"

// Starts the engine command as a child process, with its three standard streams tied to temporary
// files, and compares exit status and text with expected literals or with a second run of the
// command. Each test goes through RunEngine, which has CommandWords and Environment build the
// words as strings, has Pointers turn them into the null-ended arrays the spawn call takes, waits
// for the child and reads the files back into an Output. The stream files have the same paths for
// every run in one test process, so one run must end before the next begins.
extern char** environ;

namespace {

// What one run left behind. The status stays -1 when the command could not be started, a value
// that no exit status has, so a test expecting 0 or 2 fails then.
struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads in binary so that bytes such as NUL and carriage return arrive unchanged. A file that
// cannot be opened reads as an empty string, just as an empty file does; the polling in RunEngine
// takes both as "no line yet".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id keeps test processes running side by side out of each other's files. Within one
// process the same name gives the same path again.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "engine_cli_" + std::to_string(getpid()) + "_" + name;
}

// The command's words: REVERSI_ENGINE_LAUNCHER, when set, comes first
// (such as "qemu-x86_64 -cpu Conroe", to run it on an older processor).
std::vector<std::string> CommandWords(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  // The launcher is split at white space with no quoting, so a path holding a space would become
  // two words. The example "qemu-x86_64 -cpu Conroe" gives three words; the first becomes argv[0]
  // and the engine's path an argument to it.
  if (const char* launcher = std::getenv("REVERSI_ENGINE_LAUNCHER")) {
    std::istringstream in(launcher);
    for (std::string w; in >> w;) words.push_back(w);
  }
  words.push_back(REVERSI_ENGINE_PATH);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// The environment of this process with the settings in env added (NAME=value
// each; an empty value removes NAME).
std::vector<std::string> Environment(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  // The name compared includes its '=', so "REVERSI_KERNEL=avx2" matches the entry
  // "REVERSI_KERNEL=popcnt" but not a longer name that begins the same way. Every setting must
  // hold an '=': without one, npos + 1 wraps to 0 and the empty name would match, and so drop,
  // every entry.
  const auto named = [](const std::string& entry, const std::string& setting) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    return entry.compare(0, name.size(), name) == 0;
  };
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    // An inherited entry named by a setting is dropped here and the new value is appended below,
    // so the child does not get two values for that name.
    for (const std::string& setting : env) replaced = replaced || named(*e, setting);
    if (!replaced) out.push_back(*e);
  }
  // A setting that ends in '=' has done its work by now: its entry was left out above and nothing
  // takes its place. The test of the last character also means that a setting must not be an empty
  // string.
  for (const std::string& setting : env)
    if (setting.back() != '=') out.push_back(setting);
  return out;
}

// The pointers lead into the strings' own buffers, so words must outlive the result and stay
// unchanged while it is used. The non-const reference keeps a temporary from being passed by
// mistake. The closing null marks the end, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (auto& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

// Runs the command with input as its standard input, and env added to its
// environment. With firstLine, stops it once it has written a line.
Output RunEngine(const std::vector<std::string>& args, const std::string& input,
                 const std::vector<std::string>& env = {}, bool firstLine = false) {
  const std::string inPath = TempPath("in"), outPath = TempPath("out"), errPath = TempPath("err");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the child opens it.
  std::ofstream(inPath, std::ios::binary) << input;

  std::vector<std::string> words = CommandWords(args);
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> environment = Environment(env);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child opens the files itself as descriptors 0, 1 and 2. Since output goes to files and not
  // to pipes, a child that writes a lot cannot block on a full pipe, and the parent may simply
  // wait for it to end.
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Output o;
  pid_t pid;
  // The variant with p looks argv[0] up in PATH when it has no slash, which lets a launcher be
  // given by its bare name. The call returns an error number and pid holds a value only when that
  // is 0.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return o;
  }
  int wstatus = 0;
  bool stopped = false;
  if (firstLine) {
    // Polls the output until a line is there or the command ends.
    for (;;) {
      // With WNOHANG the call gives 0 while the child runs and its pid once it has ended. The
      // child is then already reaped, so no further wait may follow.
      if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
      if (ReadFile(outPath).find('\n') != std::string::npos) {
        kill(pid, SIGKILL);
        // Reaps the killed child, after which nothing more is written to the files read below.
        waitpid(pid, &wstatus, 0);
        stopped = true;
        break;
      }
      usleep(10000);
    }
  } else {
    waitpid(pid, &wstatus, 0);
  }
  // A child stopped on purpose counts as success; its SIGKILL would otherwise read as 128 + 9 =
  // 137. The same sum keeps a crash apart from a refusal: SIGSEGV, signal 11 on Linux, gives 139
  // and not 2.
  o.status = stopped ? 0 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  o.out = ReadFile(outPath);
  o.err = ReadFile(errPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return o;
}

// The newlines are dropped and a closing one adds no empty line: "a\nb\n" and "a\nb" both give two
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Black to move, 14 empty cells.
const std::string kExample14 = ".....W\n....W.\n.BBWB.\nW.BWB.\nWWWBBW\nWWBBBB\n";
const std::string kStart6 = "......\n......\n..BW..\n..WB..\n......\n......\n";
const std::string kStart4 = "....\n.BW.\n.WB.\n....\n";

// One refused command. The message is matched as a part of the line because the line opens with
// the program's name and may go on after the quoted value.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string message;  // a part of the one error line
};

TEST(EngineCli, BadInputIsRefusedWithOneLineAndNoResult) {
  const std::string dir = ::testing::TempDir();
  const std::string missing = TempPath("no_such_file");
  const std::vector<BadCase> cases = {
      {"short row",
       {"search"},
       "......\n......\n.....\n......\n......\n......\n",
       "line 3: row has 5 cells, expected 6"},
      {"long row", {"search", "--progress"}, "......\n.......\n", "line 2: row has 7 cells, expected 6"},
      {"unknown character", {"search"}, "......\n..x...\n", "line 2: unknown character 'x' at column 3"},
      {"lower-case stone", {"search"}, "....\n.bW.\n", "line 2: unknown character 'b' at column 2"},
      {"space inside a row", {"search"}, "..B W.\n", "line 1: unknown character ' ' at column 4"},
      {"NUL byte", {"search"}, std::string("..B\0..\n", 7), "line 1: unknown character byte 0x00"},
      {"carriage return inside a row", {"search"}, "..\rB..\n", "line 1: unknown character byte 0x0d"},
      {"board too small", {"search"}, "...\n...\n...\n", "line 1: row has 3 cells, a board has 4 to 20"},
      {"board too large",
       {"search"},
       std::string(21, '.') + "\n",
       "line 1: row has 21 cells, a board has 4 to 20"},
      {"empty input", {"search"}, "", "line 1: no board rows"},
      {"only comments and blank lines", {"search"}, "# nothing\n\n  \n", "line 4: no board rows"},
      {"too many rows",
       {"search", "--scores"},
       "....\n.BW.\n.WB.\n....\n....\n",
       "line 5: too many rows, expected 4"},
      {"too few rows",
       {"search", "--cells", "--trace"},
       "# size 4\n....\n.BW.\n.WB.\n",
       "line 5: input ends after 3 rows, expected 4"},
      {"skipped lines still count",
       {"search"},
       "# a 4 x 4 board\n\n....\n.BW\n",
       "line 4: row has 3 cells, expected 4"},
      {"depth above 20", {"search", "--depth", "21"}, kStart4, "--depth: '21' is not a depth from 0 to 20"},
      {"negative depth", {"search", "--depth", "-1"}, kStart4, "--depth: '-1'"},
      {"depth not a number", {"search", "--depth", "six"}, kStart4, "--depth: 'six'"},
      {"depth with trailing junk", {"search", "--depth=2x"}, kStart4, "--depth: '2x'"},
      {"depth without value", {"search", "--depth"}, kStart4, "option --depth needs a value"},
      {"bad side", {"search", "--side", "b"}, kStart4, "--side: 'b' is not B or W"},
      {"side without value", {"search", "--full", "--side"}, kStart4, "option --side needs a value"},
      {"no threads",
       {"search", "--threads", "0"},
       kStart4,
       "--threads: '0' is not a thread count from 1 to 256"},
      {"too many threads", {"search", "--threads=257"}, kStart4, "--threads: '257'"},
      {"threads not a number", {"search", "--threads", "all"}, kStart4, "--threads: 'all'"},
      {"flag with a value", {"search", "--full=yes"}, kStart4, "option --full takes no value"},
      {"unknown option", {"search", "--fast"}, kStart4, "unknown option '--fast'"},
      {"unknown short option", {"search", "-d", "3"}, kStart4, "unknown option '-d'"},
      {"bad option after the file", {"search", "-", "--depth", "x"}, kStart4, "--depth: 'x'"},
      {"two input files", {"search", "a.txt", "b.txt"}, kStart4, "more than one input file"},
      {"missing file", {"search", missing}, kStart4, "cannot read '" + missing + "': No such file"},
      {"directory as file", {"search", dir}, kStart4, "Is a directory"},
      {"unknown subcommand", {"play"}, kStart4, "unknown subcommand 'play'"},
      {"missing subcommand", {}, kStart4, "missing subcommand"},
      {"bench with arguments", {"bench", "--depth", "3"}, "", "bench takes no arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Output o = RunEngine(c.args, c.input);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // A reverse search that starts at position 0 can match only there, so this tests how the line
    // begins.
    EXPECT_EQ(o.err.rfind("reversi-engine: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // The next check needs a non-empty text: for an empty one, size() - 1 wraps round to npos,
    // which is also what find returns, and no line at all would pass as one line.
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "not one line: " << o.err;
  }
}

// One accepted command. In the results a move is row then column, both from 0: on kStart6 black's
// "1 3" lies above the W at 2 3, which it encloses with the B at 3 3. The error messages, in
// contrast, count lines and columns from 1.
struct GoodCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;  // the whole standard output
};

TEST(EngineCli, SearchesAPosition) {
  const std::string file = TempPath("board");
  // Read by the one case that names a file; its standard input is empty, so the answer can only
  // come from here.
  std::ofstream(file) << kExample14;
  // The rows of kExample14 with comments, blank lines, some CRLF endings and no newline at the
  // end; the expected answer is therefore that of the plain board.
  const std::string withComments =
      "# black to move\r\n\r\n.....W\r\n....W.\r\n# the middle\n.BBWB.\nW.BWB.\n\n   \nWWWBBW\nWWBBBB";
  // Some values can be followed by hand. Progress is the share of 16 cells scanned, with halves
  // going to the even number: 2/16 = 12.5 gives 12, 6/16 = 37.5 gives 38. The trace draws each of
  // 4 moves twice, hence 8 lines. The number after "cells" is the sum of the cell scores: 2 + 3 +
  // 3 - 3 + 3 = 8. All four leaves there are worth 8, and the first in scan order is the answer.
  // With no legal move the position is -1 -1 and the value is the side's starting best, negative
  // for black.
  const std::vector<GoodCase> cases = {
      {"cut search, depth 2", {"search", "--depth", "2"}, kExample14, "move 1 3 value 6 leaves 81\n"},
      {"full search, depth 2",
       {"search", "--depth", "2", "--full"},
       kExample14,
       "move 5 3 value 7 leaves 170\n"},
      {"comments, blank lines and CRLF",
       {"search", "--depth", "2"},
       withComments,
       "move 1 3 value 6 leaves 81\n"},
      {"file among the options",
       {"search", "--depth", "2", file, "--full"},
       "",
       "move 5 3 value 7 leaves 170\n"},
      {"dash is standard input", {"search", "-", "--depth=2"}, kExample14, "move 1 3 value 6 leaves 81\n"},
      // Without any display the whole search may go to a fast kernel; with
      // one it is searched cell by cell. The answer is the same.
      {"cut, depth 3", {"search", "--depth", "3"}, kExample14, "move 1 3 value -10 leaves 192\n"},
      {"full, depth 3", {"search", "--depth", "3", "--full"}, kExample14, "move 5 3 value -7 leaves 949\n"},
      {"white to move", {"search", "--depth", "0", "--side", "W"}, kStart6, "move 1 2 value -8 leaves 4\n"},
      {"no legal move",
       {"search", "--side", "W"},
       "BBBB\nB...\n....\n....\n",
       "move -1 -1 value 99999 leaves 0\n"},
      {"no legal move, displays on",
       {"search", "--scores"},
       "WWWW\nW...\n....\n....\n",
       "scores\npause\nmove -1 -1 value -99999 leaves 0\n"},
      {"progress of a 4 x 4 top level",
       {"search", "--depth", "0", "--progress"},
       kStart4,
       "progress 6\nprogress 12\nprogress 19\nprogress 25\nprogress 31\nprogress 38\nprogress 44\n"
       "progress 50\nprogress 56\nprogress 62\nprogress 69\nprogress 75\nprogress 81\nprogress 88\n"
       "progress 94\nprogress 100\nmove 0 2 value 8 leaves 4\n"},
      {"trace",
       {"search", "--depth", "0", "--trace"},
       kStart4,
       "draw\ndraw\ndraw\ndraw\ndraw\ndraw\ndraw\ndraw\nmove 0 2 value 8 leaves 4\n"},
      {"cell scores of every leaf",
       {"search", "--depth", "0", "--cells"},
       kStart6,
       "cells 8 1,3=2 2,2=3 2,3=3 3,2=-3 3,3=3\npause\n"
       "cells 8 2,2=3 2,3=3 2,4=2 3,2=-3 3,3=3\npause\n"
       "cells 8 2,2=3 2,3=-3 3,1=2 3,2=3 3,3=3\npause\n"
       "cells 8 2,2=3 2,3=-3 3,2=3 3,3=3 4,2=2\npause\n"
       "move 1 3 value 8 leaves 4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Output o = RunEngine(c.args, c.input);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, c.out);
  }
  std::remove(file.c_str());
}

// The top-level move-score display comes last, after every inner one.
TEST(EngineCli, TopLevelMoveScoresEndTheEventStream) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> tail;
  };
  // The two searches differ on this board, so each has its own ending: the full search finds 5 3
  // worth 7, while the cut search scores that move 1 and keeps 1 3 with 6.
  const std::vector<Case> cases = {
      {"cut",
       {"search", "--depth", "2", "--scores"},
       {"scores 1,3=6 2,1=-10 3,1=-9 4,0=-4 5,3=1", "pause", "move 1 3 value 6 leaves 81"}},
      {"full",
       {"search", "--depth", "2", "--scores", "--full"},
       {"scores 1,3=6 2,1=0 3,1=6 4,0=2 5,3=7", "pause", "move 5 3 value 7 leaves 170"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Output o = RunEngine(c.args, kExample14);
    EXPECT_EQ(o.status, 0);
    const auto lines = Lines(o.out);
    // The iterator arithmetic below needs at least three lines; asking for more than three also
    // shows that inner displays came before the last one.
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), c.tail);
    // Nothing but displays, each with its pause, and the result.
    size_t displays = 0, pauses = 0;
    for (const auto& l : lines) {
      displays += l.rfind("scores", 0) == 0;
      pauses += l == "pause";
    }
    EXPECT_EQ(displays, pauses);
    // With as many pauses as displays and one line for the result, the sum leaves no room for a
    // line of another kind.
    EXPECT_EQ(displays + pauses + 1, lines.size());
  }
}

TEST(EngineCli, DefaultsAreDepthSixCutSearchForBlack) {
  const Output defaults = RunEngine({"search"}, kStart6);
  EXPECT_EQ(defaults.status, 0);
  EXPECT_EQ(defaults.out, RunEngine({"search", "--depth", "6", "--side", "B"}, kStart6).out);
  // These two unequal runs show that the position tells the settings apart. Without them the
  // equality above could hold whatever the default depth and kind of search were.
  EXPECT_NE(defaults.out, RunEngine({"search", "--depth", "5"}, kStart6).out);
  EXPECT_NE(defaults.out, RunEngine({"search", "--full"}, kStart6).out);
}

// The full search on any number of threads gives the answer of the
// cell-by-cell search (which a display forces), for both sides; the
// thread count comes from --threads or from REVERSI_THREADS.
TEST(EngineCli, FullSearchOnThreadsAnswersAsCellByCell) {
  const std::string kMid8 =
      "........\n........\n..WBW...\n..BBB...\n..BWWW..\n...B....\n........\n........\n";
  for (const char* side : {"B", "W"}) {
    SCOPED_TRACE(side);
    const Output cells = RunEngine({"search", "--full", "--depth", "5", "--side", side, "--trace"}, kMid8);
    // Cuts off the redraw lines and keeps the last line with its newline, so it can be compared
    // with the whole output of a run that has no display.
    const std::string answer = cells.out.substr(cells.out.rfind("move "));
    for (const char* threads : {"1", "2", "3", "8"}) {
      const Output o =
          RunEngine({"search", "--full", "--depth", "5", "--side", side, "--threads", threads}, kMid8);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.out, answer) << threads << " threads";
    }
    // Set in this process, because Environment copies this process's variables into each child. It
    // is taken out again below, or later runs would inherit it.
    setenv("REVERSI_THREADS", "4", 1);
    EXPECT_EQ(RunEngine({"search", "--full", "--depth", "5", "--side", side}, kMid8).out, answer);
    unsetenv("REVERSI_THREADS");
  }
}

// Help is given with or without a subcommand, and the empty input shows that no board is needed
// for it.
TEST(EngineCli, HelpGoesToStandardOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"search", "--help"}}) {
    const Output o = RunEngine(args, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out.rfind("usage: reversi-engine search", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("reversi-engine --version"), std::string::npos) << o.out;
  }
}

// The version comes from the project's version in CMakeLists.txt, the one
// the package carries too.
TEST(EngineCli, VersionIsTheProjectVersion) {
  const Output o = RunEngine({"--version"}, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // The macro must be a string literal, since it is joined to its neighbours when compiled.
  EXPECT_EQ(o.out, "reversi-engine " REVERSI_PROJECT_VERSION "\n");

  const Output extra = RunEngine({"--version", "search"}, "");
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "reversi-engine: --version takes no arguments, got 'search'\n");
}

// Text without a newline comes back whole, because find then gives npos; empty text stays empty.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// REVERSI_KERNEL forces a build of the fast kernels: each the processor runs
// gives the answer of the cell-by-cell search and is named on the bench's
// first line; one it cannot run is refused with one line naming what the
// processor lacks, before anything is searched.
TEST(EngineCli, KernelBuildsAreForcedOrRefused) {
  const std::vector<std::string> runnable = reversi::test::RunnableBuilds();
  // The last entry is taken as the best build below, and back() on an empty list is undefined.
  ASSERT_FALSE(runnable.empty());
  // Unforced, the best build the processor runs.
  const Output best = RunEngine({"bench"}, "", {"REVERSI_KERNEL="}, true);
  EXPECT_NE(FirstLine(best.out).find("(" + runnable.back() + " build)"), std::string::npos) << best.out;
  const std::string start8 =
      "........\n........\n........\n...BW...\n...WB...\n........\n........\n........\n";
  std::string start12;
  for (int row = 0; row < 12; ++row)
    start12 += row == 5 ? ".....BW.....\n" : row == 6 ? ".....WB.....\n" : std::string(12, '.') + "\n";
  struct Search {
    std::vector<std::string> args;
    std::string board;
  };
  // The searches vary board size (6, 8 and 12), depth, side and cut or full search, so that a
  // build is compared on more than one kind of work.
  const std::vector<Search> searches = {
      {{"search", "--depth", "3"}, kExample14},
      {{"search", "--depth", "5", "--full"}, start8},
      {{"search", "--depth", "3", "--side", "W"}, start12},
  };
  for (const reversi::KernelBuild kernelBuild : reversi::test::kEveryBuild) {
    const std::string build = reversi::KernelBuildName(kernelBuild);
    SCOPED_TRACE(build);
    const std::vector<std::string> env = {"REVERSI_KERNEL=" + build};
    // Empty when this processor runs the build, otherwise the text the engine must print about
    // what is missing. It decides which half of the loop body applies.
    const std::string refusal = reversi::test::Refusal(kernelBuild);
    if (refusal.empty()) {
      for (const Search& s : searches) {
        // With --progress the search goes cell by cell; its last line is
        // the answer.
        std::vector<std::string> reference = s.args;
        reference.push_back("--progress");
        const Output cells = RunEngine(reference, s.board, env);
        const Output fast = RunEngine(s.args, s.board, env);
        EXPECT_EQ(fast.status, 0);
        EXPECT_EQ(fast.err, "");
        ASSERT_FALSE(Lines(cells.out).empty());
        // Lines has removed the newline, so it is put back before comparing with the whole output
        // of the fast run.
        EXPECT_EQ(fast.out, Lines(cells.out).back() + "\n") << s.board;
      }
      const Output bench = RunEngine({"bench"}, "", env, true);
      EXPECT_NE(FirstLine(bench.out).find("(" + build + " build)"), std::string::npos) << bench.out;
      continue;
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"search"}, {"bench"}}) {
      // The board is a valid one, so the search has no other reason to exit with 2 than the forced
      // build.
      const Output o = RunEngine(args, kStart6, env);
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(FirstLine(o.err), "reversi-engine: REVERSI_KERNEL=" + build + ": " + refusal) << o.err;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "not one line: " << o.err;
    }
  }
  // Names outside the list are refused whatever the processor can run, and "AVX2" shows that upper
  // and lower case count.
  for (const std::string name : {"AVX2", "sse4", "portable"}) {
    const Output o = RunEngine({"search"}, kStart6, {"REVERSI_KERNEL=" + name});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "reversi-engine: REVERSI_KERNEL=" + name +
                         ": unknown build, expected baseline, popcnt or avx2\n");
  }
}

}  // namespace
