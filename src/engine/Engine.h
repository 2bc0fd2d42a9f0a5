// The computer player: position evaluation and the two searches.
//
// Plain C++ with no dependency on the window. The searches work in place on
// the board they are given and report everything the user can watch (the
// progress caption, trace redraws, the cell and move-score displays and their
// pauses) through SearchHost, which the window and the engine command
// implement. Settings are read from SearchSettings at each use, so a change
// the host makes while its events run takes effect at the next reading.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/Rules.h"

namespace reversi {

constexpr int32_t kNoScore = 999999;   // a MoveScore cell that holds no score
constexpr int32_t kStartBest = 99999;  // -kStartBest for black, +kStartBest for white
constexpr int32_t kTopBound = 999999;  // the bounds of a top-level cut search
// Above every value a search returns, starting bests included: the top of
// the whole window of the bounded (alpha-beta) searches of the full search.
constexpr int32_t kWindowTop = kStartBest + 1;

// The cutBound of a top-level cut search for colour; its childBound is the
// same bound negated.
constexpr int32_t TopCutBound(char colour) { return colour == kBlack ? -kTopBound : kTopBound; }

// The rules every search shares, black maximising and white minimising.
// (Always inlined: the kernel builds use them at compile time, and a copy
// compiled there could be the one the linker keeps for every caller.)
//
// The best a node of colour starts from, and what it returns when it
// chooses no move.
__attribute__((always_inline)) constexpr int32_t StartBest(char colour) {
  return colour == kBlack ? -kStartBest : kStartBest;
}
// Whether value is better for colour than `than`: strictly, so that ties
// go to the first move in scan order.
__attribute__((always_inline)) constexpr bool Better(char colour, int32_t value, int32_t than) {
  return colour == kBlack ? value > than : value < than;
}
// Whether a cut search node of colour stops after a move of this value:
// black below its cutBound, white above it.
__attribute__((always_inline)) constexpr bool Stops(char colour, int32_t value, int32_t cutBound) {
  return colour == kBlack ? value < cutBound : value > cutBound;
}

// What a search gives back: the value, the chosen cell (-1, -1 when no move
// is chosen) and the number of leaves evaluated; from CutInterval also the
// range of childBounds [lo, hi] for which the answer holds, and from
// CutBoth that and the range of cutBounds [cutLo, cutHi]. Two answers are
// the same when the first four are.
struct SearchAnswer {
  int32_t value = 0;
  int32_t x = -1;
  int32_t y = -1;
  int64_t leaves = 0;
  int32_t lo = 0;
  int32_t hi = 0;
  int32_t cutLo = 0;
  int32_t cutHi = 0;
  bool operator==(const SearchAnswer& o) const {
    return value == o.value && x == o.x && y == o.y && leaves == o.leaves;
  }
  bool operator!=(const SearchAnswer& o) const { return !(*this == o); }
};

// A move of the first invocation of a cut search with steps (CutBoth), in
// scan order: the move's value, which the invocation's stop test compares
// with its cutBound, and the answer the search gives when the invocation
// stops after that move.
struct CutStep {
  int32_t value;
  SearchAnswer answer;
};

// How far a cut search that was made to unwind (CutReaching) had got on its
// line of first moves: the invocation asked, its first move's reply, that
// one's and so on, one level each from the top. The first `levels` were
// under way when the search unwound. Each gives the moves it had finished
// in scan order, and the answer those made: its best so far, its choice
// (-1, -1 for none) and their leaves. The last of them is where the search
// was; those above it were still at their first move. Levels past kLevels
// are not recorded. (Nothing here is set up before it is written: a search
// that ends in microseconds must not pay for clearing it.)
//
// While the search goes on, `deepest` is the deepest level under way and
// `deepestFinished` the moves it has finished so far, so that whoever may
// make it unwind (the pacer's limit, on the searching thread) can see first
// whether the moves finished would be worth anything: they are when
// `deepestFinished` is above zero, and they are the moves that the search
// will record there when it unwinds. deepest is -1 until the search is
// under way on its line, and stays -1 in the fallback.
struct LineReached {
  static constexpr int32_t kLevels = 32;
  struct Level {
    int32_t finished;
    int32_t value;
    int32_t x;
    int32_t y;
    int64_t leaves;
  };
  int32_t levels = 0;
  int32_t deepest = -1;
  int32_t deepestFinished = 0;
  Level level[kLevels];
  // While it goes on, once deepestFinished is above zero and keepsNow is
  // set (by whoever reads it, on the searching thread): the moves finished
  // at `deepest` and their answer, as `level` would record them.
  bool keepsNow = false;
  Level now;
};

// Records a stop test of colour's invocation at a move of this value into
// [lo, hi]: narrows it to the cutBounds for which the test comes out the
// same way (stopped or went on).
void RecordStopTest(char colour, int32_t value, bool stopped, int32_t& lo, int32_t& hi);

// The answer of a search with steps whose first invocation is colour's,
// for a cutBound in the search's range: the answer after the first move
// but the last whose value stops the invocation at that cutBound, or after
// the last move of the steps. [lo, hi] is narrowed to the cutBounds for
// which the same step gives the answer (start it at the search's range).
SearchAnswer AnswerAtCut(const std::vector<CutStep>& steps, char colour, int32_t cutBound, int32_t& lo,
                         int32_t& hi);

// A step as a kernel build records it, in plain data: the move's value,
// the best so far and its cell (-1, -1 for none), and the leaves counted
// so far. StoreSteps, compiled outside the kernel builds so that none of
// them compiles the vector's code, turns `count` of them into steps (after
// those there are, with append), their leaves counted from leavesBefore;
// with none, the one step is the answer, unless the search was stopped.
struct ScanStep {
  int32_t value;
  int32_t best;
  int32_t x;
  int32_t y;
  int64_t leaves;
};
void StoreSteps(const ScanStep* scan, int32_t count, int64_t leavesBefore, const SearchAnswer& answer,
                bool append, bool stopped, std::vector<CutStep>& steps);

// Scores the board from black's side and writes each area cell's own
// contribution into cellScore (400 entries, laid out like the board).
int32_t Evaluate(const char* board, int32_t n, int32_t cellCount, int32_t* cellScore);

// The percentage of a progress caption, formatted with "%.0f".
std::string ProgressPercent(int32_t counter, int32_t cellCount);

struct SearchSettings {
  int32_t progressDepth = 6;  // the depth whose invocations show progress
  bool trace = false;         // redraw every tried move and its undo
  bool moveScores = false;    // show each invocation's move scores, then pause
  bool cellScores = false;    // show each leaf's cell scores, then pause
};

// One cell of a move-score display: a score, or "CUT" for a legal move that
// a stop left untried.
struct MoveScoreMark {
  int32_t x;
  int32_t y;
  int32_t value;
  bool cut;
};

class SearchHost {
 public:
  virtual ~SearchHost() = default;
  // The progress caption at a cell of an invocation whose depth equals the
  // setting; pending events run afterwards.
  virtual void Progress(int32_t counter, int32_t cellCount) = 0;
  // A trace redraw of the current board (events run afterwards).
  virtual void TraceDraw() = 0;
  // The leaf display up to its pause: the board, the non-zero cell scores and
  // "Score = " value.
  virtual void ShowCells(int32_t value, const int32_t* cellScore) = 0;
  // The move-score display up to its pause; marks are in scan order.
  virtual void ShowMoveScores(const MoveScoreMark* marks, int32_t count) = 0;
  // The pause that follows every display.
  virtual void Pause() = 0;
  // Lets pending events run; called about every kPumpInterval of searching.
  virtual void Pump() = 0;
  // True once the program is closing: the search then unwinds at once.
  virtual bool Stopped() = 0;
};

class SubtreeKernel;

// What a pacer's limit calls when it ends (Pacer::Limit), on the searching
// thread: true stops the search, false lets it go on.
class LimitEnd {
 public:
  virtual bool Ended() = 0;

 protected:
  ~LimitEnd() = default;
};

// Calls the host's Pump about every kPumpInterval, reading the clock only
// every few thousand nodes.
class Pacer {
 public:
  static constexpr std::chrono::milliseconds kPumpInterval{40};
  static constexpr uint32_t kNodesPerClockRead = 2048;
  // The same for a pacer that only reads its host's flag (AskingEveryRead).
  static constexpr uint32_t kNodesPerFlagRead = 256;

  explicit Pacer(SearchHost* host) : host_(host), last_(std::chrono::steady_clock::now()) {}
  // A pacer for a host with no events to run, whose stop is only a flag to
  // read: it asks every kNodesPerFlagRead nodes (its "clock reads", though
  // it reads no clock unless a limit has a deadline), so that a search it
  // paces ends within a fraction of a millisecond of the host's stop, not
  // up to kPumpInterval later.
  static Pacer AskingEveryRead(SearchHost* host) {
    Pacer p(host, std::chrono::steady_clock::time_point{});  // it keeps no interval
    p.everyRead_ = true;
    p.nodesPerRead_ = kNodesPerFlagRead;
    p.countdown_ = kNodesPerFlagRead;
    return p;
  }
  // Counts one node, lets the host's events run when the interval has
  // passed, and returns true when the search must unwind. Always inlined: the kernel
  // builds for newer processors call it, and a copy of it compiled there
  // could be the one the linker keeps for every caller.
  __attribute__((always_inline)) bool TickStopped() {
    if (--countdown_ != 0) return halted_;
    return Slow();
  }
  bool stopped() const { return stopped_; }
  // Records the host's answer after a call that let events run.
  bool Check() {
    if (host_ && host_->Stopped()) stopped_ = true;
    halted_ = stopped_ || overBudget_;
    return stopped_;
  }
  // A limit on the search it paces, apart from the host's stop: once
  // clockReads more clock reads have passed, or the deadline (unless it is
  // the clock's epoch) is seen past at one, the limit ends and onEnd (when
  // given) is called, on the searching thread. The search then stops as
  // for the host (TickStopped() true; overBudget() tells it apart, and
  // stopped() stays false), unless onEnd returned false. onEnd may set a
  // new limit. Unlimit() takes back the limit and its stop.
  void Limit(uint32_t clockReads, std::chrono::steady_clock::time_point deadline = {},
             LimitEnd* onEnd = nullptr) {
    limited_ = true;
    budget_ = clockReads;
    deadline_ = deadline;
    spellPending_ = false;
    onEnd_ = onEnd;
  }
  // The same with a deadline of `spell` after the pacer's first clock read
  // from now on: a search that ends before it reads no clock at all.
  void LimitFor(std::chrono::steady_clock::duration spell, LimitEnd* onEnd = nullptr) {
    Limit(UINT32_MAX, {}, onEnd);
    spell_ = spell;
    spellPending_ = true;
  }
  void Unlimit() {
    limited_ = false;
    onEnd_ = nullptr;
    overBudget_ = false;
    halted_ = stopped_;
  }
  bool overBudget() const { return overBudget_; }
  // Restarts the interval after events ran for another reason.
  void Reset() { last_ = std::chrono::steady_clock::now(); }

 private:
  Pacer(SearchHost* host, std::chrono::steady_clock::time_point last) : host_(host), last_(last) {}
  bool Slow();
  void EndLimitIfDue();
  SearchHost* host_;
  uint32_t countdown_ = kNodesPerClockRead;
  bool stopped_ = false;
  bool everyRead_ = false;
  uint32_t nodesPerRead_ = kNodesPerClockRead;
  bool overBudget_ = false;
  bool halted_ = false;  // stopped_ || overBudget_
  bool limited_ = false;
  uint32_t budget_ = 0;                             // clock reads left of the limit
  std::chrono::steady_clock::time_point deadline_;  // of the limit, if not the epoch
  std::chrono::steady_clock::duration spell_{};     // LimitFor's
  bool spellPending_ = false;                       // its deadline not set yet
  LimitEnd* onEnd_ = nullptr;
  std::chrono::steady_clock::time_point last_;
};

struct SearchContext {
  SearchContext() = default;
  // A search of board with no host: no displays, no pumping, no kernel.
  SearchContext(char* board_, int32_t n_, int32_t cellCount_, int32_t* cellScore_, int64_t* leaves_,
                const SearchSettings* settings_)
      : board(board_),
        n(n_),
        cellCount(cellCount_),
        cellScore(cellScore_),
        boardsThought(leaves_),
        settings(settings_) {}

  char* board = nullptr;             // 400 bytes, searched in place and restored
  int32_t n = 0;                     // board size
  int32_t cellCount = 0;             // n * n as the game set it up
  int32_t* cellScore = nullptr;      // 400 entries, written by every Evaluate
  int64_t* boardsThought = nullptr;  // leaves evaluated, raised by the search
  const SearchSettings* settings = nullptr;
  SearchHost* host = nullptr;             // null: no displays and no pumping
  const SubtreeKernel* kernel = nullptr;  // fast kernel for quiet subtrees, or null
  Pacer* pacer = nullptr;                 // null: no pumping
  int32_t threads = 1;                    // threads the kernel's subtrees may use
};

// The searches as the game defines them, cell by cell. The top-level call
// passes SpinEdit2's depth; bestX/bestY are -1 when no move is chosen.
int32_t FullSearch(SearchContext& ctx, int32_t depth, char colour, int32_t& bestX, int32_t& bestY);
int32_t CutSearch(SearchContext& ctx, int32_t depth, char colour, int32_t& bestX, int32_t& bestY,
                  int32_t cutBound, int32_t childBound);

// The bytes of a position table that a full search of this depth uses, of
// the most it has: a short search uses the start of the table only, so
// that it touches a few pages of memory rather than all of them (on a
// fresh thread the first touch of a page costs more than the short search
// itself). Never less than one large page (2 MB), which costs the same to
// touch however little of it is used. The wide boards' trees are larger at
// the same depth.
inline size_t TableBytesFor(size_t most, int32_t depth, bool wide) {
  constexpr int32_t kOneLargePage = 21;
  int32_t shift = depth + (wide ? 16 : 11);
  if (shift < kOneLargePage) shift = kOneLargePage;
  if (shift > 40) shift = 40;
  const size_t bytes = size_t{1} << shift;
  return bytes < most ? bytes : most;
}

// A kernel that searches a whole subtree with no display events, giving the
// same value, choice and leaf count as the searches above would. It may call
// pacer->TickStopped() and must unwind when it returns true.
//
// The Full* methods below are the pieces of Full. Each may be called on any
// thread, several at once, with pacer null off the thread that owns it;
// each unwinds soon after pacer->TickStopped() returns true or shared->stop (when
// shared is not null) becomes true, its answer then meaningless. Each
// thread searches with tables of positions of its own, a count table and a
// value table of up to 16 MB each, taken at its first search from a pool
// and given back to it when the thread ends, so that the next threads use
// them again (FullShortcut.h); they last as long as the program.
// What the kernel's searches on several threads share: a stop flag that
// every one of them reads, and the leaves counted so far.
struct SharedSearch {
  std::atomic<bool> stop{false};   // set to make every search on it unwind
  std::atomic<int64_t> leaves{0};  // raised by FullCount as it counts
  uint32_t search = 0;             // the search the calls belong to (see NewSearchNumber)
  // Memory for a table of counts that the calls share (zero at first, and
  // shared only with searches of other numbers), or null: each thread keeps
  // its own.
  std::atomic<uint64_t>* table = nullptr;
  size_t tableWords = 0;
};

// A number for a new search: positions in the kernels' tables are used
// again only by calls of the same search, so that each search's time is its
// own. (Calls without SharedSearch are each a search of their own.)
uint32_t NewSearchNumber();

// One subtree search asked of a kernel or of a threaded driver: the
// position, the side to move and the bounds, each by name.
//
// depth counts the plies below this position's moves, as the searches of
// the game count it: at depth 0 every move is a leaf, at depth d a move's
// reply is searched at depth d - 1, and a move that fills the board is a
// leaf at any depth. The same question for the reply of a move is
// Reply(childBoard, best).
struct SubtreeQuestion {
  const char* board = nullptr;  // 400 bytes, read only
  int32_t n = 0;                // board size
  int32_t cellCount = 0;        // n * n as the game set it up
  int32_t depth = 0;
  char colour = kBlack;  // the side to move
  // The cut search's bounds (the full search reads neither): every tried
  // move's score is compared with cutBound, and childBound is handed to
  // every reply as its cutBound.
  int32_t cutBound = 0;
  int32_t childBound = 0;

  // The question of the reply to a move, played on childBoard, when this
  // invocation's best is best at that move.
  SubtreeQuestion Reply(const char* childBoard, int32_t best) const {
    return {childBoard, n, cellCount, depth - 1, Opponent(colour), childBound, best};
  }
};

// The question of a top-level search of board for colour: for the cut
// search the bounds ComputerMove passes (the full search reads none).
inline SubtreeQuestion TopQuestion(const char* board, int32_t n, int32_t depth, char colour) {
  return {board, n, n * n, depth, colour, TopCutBound(colour), -TopCutBound(colour)};
}

// The kernel's searches and the threaded drivers take `shown`, where the
// host keeps the leaf count it shows (may be null): raised as the search
// goes, current before every pacer tick, and by the answer's leaves at the
// end. The answer's own leaves are those of this search alone.
class SubtreeKernel {
 public:
  virtual ~SubtreeKernel() = default;
  // The value, the choice and the leaf count: FullCount and then
  // FullValue.
  virtual SearchAnswer Full(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const = 0;
  // The same answer from a search that evaluates every leaf.
  virtual SearchAnswer FullEveryLeaf(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const = 0;
  // The full search's leaf count alone, from the shape of the tree. With
  // shared, the count is also added to shared->leaves as it goes (every few
  // thousand positions, the rest at the end).
  virtual int64_t FullCount(const SubtreeQuestion& q, Pacer* pacer, SharedSearch* shared,
                            int64_t* shown) const = 0;
  // The full search's value and choice, without its leaf count (0).
  virtual SearchAnswer FullValue(const SubtreeQuestion& q, Pacer* pacer, SharedSearch* shared) const = 0;
  // The full search's value within alpha < beta: exact when it lies
  // strictly between them; when it is at most alpha, a number r <= alpha
  // with value <= r; when it is at least beta, a number r >= beta with
  // value >= r. Exactly the starting best (StartBest) when the search
  // chooses no move, whatever the window.
  virtual int32_t FullWindow(const SubtreeQuestion& q, int32_t alpha, int32_t beta, Pacer* pacer,
                             SharedSearch* shared) const = 0;
  virtual SearchAnswer Cut(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const = 0;
  // Cut, recording also the range [lo, hi] of childBound over which the
  // answer stays the same: for any childBound in it, Cut gives exactly this
  // value, choice and leaf count. The range always holds childBound. This
  // fallback claims no more than childBound itself; the fast kernels
  // measure the range from the stop tests that childBound takes part in.
  // (Defined in Search.cpp, not here: a body in this header would be
  // compiled into every kernel build too, and the linker might keep a copy
  // built for a newer processor.)
  virtual SearchAnswer CutInterval(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const;
  // CutInterval, recording also the range [cutLo, cutHi] of cutBound over
  // which the answer stays the same, childBound held where it is: the
  // answer holds for every pair of bounds in the two ranges. The fallback
  // claims no more than the two bounds themselves.
  //
  // With steps (may be null), the first invocation's scan goes as far as
  // at the question's cutBound, but the range of cutBound is that over
  // which its stop comes no later: the steps (each move's value and the
  // answer had the scan stopped there) give the answer for every cutBound
  // in it, AnswerAtCut, with childBound anywhere in [lo, hi]. The answer
  // returned is the one at the question's cutBound, the last step's. (The
  // scan does not read cutBound but for its stop tests, so a search with
  // one cutBound holds the answers for all that stop it sooner.)
  //
  // With takeUp, steps hold those of such a search of the same position,
  // depth and childBound, whose scan stopped before its last move at a
  // cutBound that stops it sooner than the question's: the scan is taken
  // up after them rather than started over (their leaves are in the
  // answer's), and its steps follow theirs. [lo, hi] then holds for the
  // part searched now; the earlier search's holds for the rest. A search
  // that cannot take it up starts over, with the same answer.
  //
  // A search that the pacer stopped leaves the steps of the moves its
  // first invocation had finished (none when it had finished none), with
  // [lo, hi] holding for them.
  virtual SearchAnswer CutBoth(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown,
                               std::vector<CutStep>* steps, bool takeUp) const;
  // Cut, which when the pacer makes it unwind records in reached how far it
  // had got (LineReached); reached holds no level when it ends. The
  // fallback records no level either way.
  virtual SearchAnswer CutReaching(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown,
                                   LineReached* reached) const;
};

}  // namespace reversi
