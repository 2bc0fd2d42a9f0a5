#include "engine/threads/ParallelCut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/threads/Workers.h"

namespace reversi {
namespace {

// An invocation is split over the threads when it has at least this much
// depth left; below that its replies are too small to be worth handing out.
constexpr int32_t kMinSplitDepth = 5;

// Near the end of the game a subtree is far smaller than its depth says:
// with few empty cells, every invocation has few moves, and a search of
// depth 7 with 8 empty cells left ends in tens of microseconds, less than
// handing it out costs. So the depth that these limits are read against is
// at most the empty cells less kEndgameSlack (an 8 x 8 position of 16 empty
// cells searched to depth 15 then hands out about 1,500 searches, not
// 8,000).
constexpr int32_t kEndgameSlack = 3;

int32_t SplitDepth(int32_t depth, int32_t empties) { return std::min(depth, empties - kEndgameSlack); }

int32_t EmptyCells(const char* board, int32_t n) {
  int32_t empties = 0;
  for (int32_t x = 0; x < n; ++x)
    for (int32_t y = 0; y < n; ++y) empties += board[CellIndex(x, y)] == kEmpty;
  return empties;
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;

// The empty cells among eight cells of a column read as one word: 1 in the
// byte of each, 0 in the others.
uint64_t EmptyMarks(const char* at) {
  constexpr uint64_t kLow7 = kOnes * 0x7f;
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(kEmpty));  // 0 where empty
  return (~(((x & kLow7) + kLow7) | x) >> 7) & kOnes;
}

// The sum of the bytes of marks, which must be below 256.
int32_t MarksCount(uint64_t marks) { return static_cast<int32_t>((marks * kOnes) >> 56); }

// Whether the position has at least `enough` empty cells, read eight cells
// at a time: a position with fewer is searched in microseconds, which a
// test a cell would lengthen by a tenth.
bool HasEmptyCells(const char* board, int32_t n, int32_t enough) {
  if (n <= 8) {
    // Each column read from its start (the board holds 20 cells a column),
    // the sum's bytes counting the rows, those past the board dropped.
    uint64_t marks = 0;
    for (int32_t x = 0; x < n; ++x) marks += EmptyMarks(board + CellIndex(x, 0));
    const uint64_t rows = n < 8 ? ~0ULL >> (64 - 8 * n) : ~0ULL;
    return MarksCount(marks & rows) >= enough;
  }
  // A longer column's last word ends at its end, the cells read already
  // dropped; most positions have enough within a column or two.
  const int32_t rest = n % 8;
  const uint64_t tail = rest == 0 ? 0 : ~0ULL << (64 - 8 * rest);
  int32_t empties = 0;
  for (int32_t x = 0; x < n; ++x) {
    const char* column = board + CellIndex(x, 0);
    uint64_t marks = 0;
    for (int32_t y = 0; y + 8 <= n; y += 8) marks += EmptyMarks(column + y);
    if (tail != 0) marks += EmptyMarks(column + n - 8) & tail;
    empties += MarksCount(marks);
    if (empties >= enough) return true;
  }
  return false;
}

// Whether a question has anything to split: a side to move, and the depth
// left to hand out replies (cut to the empty cells less kEndgameSlack near
// the end of the game, SplitDepth).
bool Splittable(const SubtreeQuestion& q) {
  return q.depth >= kMinSplitDepth && (q.colour == kBlack || q.colour == kWhite) &&
         HasEmptyCells(q.board, q.n, kMinSplitDepth + kEndgameSlack);
}

// A later move of the line whose reply has at least this much depth left is
// not one piece of work but a line of its own (a branch, below), so that
// its subtree is spread over the threads too. On the wide boards a reply of
// one ply less is worth it: their trees are bushier, and searches a user
// waits for are shallower there. There the first level of the search's own
// line makes a branch of every later move it hands out at all: those moves
// are searched ahead with the best they are expected to get, and a single
// search's answer holds for that one best or little more, where a
// branch's answer outlives a change of it (on a 20 x 20 board at depth 6,
// a better best found at the sixth of 43 moves had the 17 searched ahead
// after it searched again).
constexpr int32_t kMinBranchDepth = 7;
constexpr int32_t kMinWideBranchDepth = 6;
// Branches of branches, each nesting with this much more depth, down to the
// most nesting (every line lays out all its levels' moves, so the number of
// lines must stay small).
constexpr int32_t kNestingDepth = 5;
constexpr int32_t kMostNesting = 2;

// A range of a bound, both ends included.
struct Range {
  int32_t lo = INT32_MIN;
  int32_t hi = INT32_MAX;
  bool Holds(int32_t v) const { return lo <= v && v <= hi; }
  void Meet(const Range& o) {
    lo = std::max(lo, o.lo);
    hi = std::min(hi, o.hi);
  }
  static Range Just(int32_t v) { return {v, v}; }
};

// One search of a reply, with the childBound it was given (guess, or
// kNoGuess for a move that fills the board, which is searched with none);
// the answer holds for every pair of the reply's bounds in the two ranges,
// through its steps where it has them (CutBoth with steps: the answer
// then depends on the reply's cutBound).
constexpr int32_t kNoGuess = INT32_MIN;
struct Result {
  int32_t guess;
  SearchAnswer answer;
  Range cut;    // of the reply's cutBound
  Range child;  // of the reply's childBound
  std::vector<CutStep> steps;
  bool Holds(int32_t cutBound, int32_t childBound) const {
    return cut.Holds(cutBound) && child.Holds(childBound);
  }
  // The answer at that cutBound of the reply, whose side is replyColour,
  // and the range of its cutBound over which the answer is the same.
  SearchAnswer At(char replyColour, int32_t cutBound, Range& same) const {
    same = cut;
    return steps.empty() ? answer : AnswerAtCut(steps, replyColour, cutBound, same.lo, same.hi);
  }
};

class CutLine;
struct Task;

// A branch is owned by its move, declared before the line is complete.
struct BranchDeleter {
  void operator()(CutLine* line) const;
};
using BranchLine = std::unique_ptr<CutLine, BranchDeleter>;

struct Move {
  int32_t x;
  int32_t y;
  std::array<char, kBoardBytes> board;  // the position after the move
  std::vector<Result> results;
  std::vector<Task*> inFlight;  // queued or running
  // A later move with a deep reply: the reply searched as a line of its
  // own, for the guess it holds now (made when first wanted).
  BranchLine branch;
  bool noBranch = false;  // too small to be split after all
  // Once the move is taken: its answer, and the range of the reply's
  // cutBound it holds for.
  bool taken = false;
  SearchAnswer answer{};
  Range cut;
};

struct Task {
  CutLine* line;
  int32_t level;
  int32_t move;
  int32_t guess;  // the childBound the reply is searched with
  bool both;      // the reply's cutBound measured too (CutBoth)
  // With both: the steps of an earlier search of the move that this one
  // takes up, and the range of childBound they hold for (none: a new scan).
  std::vector<CutStep> takeUp;
  Range takeUpChild;
  bool running = false;
  std::chrono::steady_clock::time_point started{};  // once running
  std::atomic<bool> cancel{false};
  bool splitOff = false;  // stopped because its move became a branch (SplitRunning)
  // Its place among the searches waiting for a worker (TaskQueue).
  std::array<int64_t, 6> rank{};
  bool urged = false;
};

// One invocation on a line of first moves. Its first move's reply is the
// next level's invocation, except at the last level.
struct Node {
  int32_t depth;
  int32_t empties;  // of the position, one more than after any of its moves
  char colour;
  int32_t cutBound;
  int32_t childBound;
  std::vector<Move> moves;
  // Taken so far, in scan order.
  int32_t next = 0;
  int32_t best;
  int32_t chosen = -1;
  bool done = false;
  // Done with no answer: the level above took its first move from an
  // answer of its own (CutLine::TakeSplit), so this level was not needed.
  bool skipped = false;
  int64_t leaves = 0;       // of the moves taken
  int64_t takenLeaves = 0;  // the line's count when the last move was taken
  // The cutBounds for which its own stop tests come out as they did, and
  // the childBounds for which the answers of its moves hold (kept where a
  // branch needs them).
  Range ownTests;
  Range childTests;
  // What the invocation is expected to return, from the moves taken and
  // the answers searched ahead; valid once every move before the first one
  // not yet searched has an answer of some kind.
  bool expected = false;
  int32_t expectedBest = 0;
  bool expectedChose = false;
};

// A host for a worker's kernel search: no events, and a stop when the
// program closes or the piece of work is no longer wanted.
class TaskHost final : public SearchHost {
 public:
  // onAsked (a trial's, may be null) is called before each answer.
  TaskHost(const std::atomic<bool>& stop, const std::atomic<bool>& cancel,
           const std::function<void()>* onAsked = nullptr)
      : stop_(stop), cancel_(cancel), onAsked_(onAsked) {}
  void Progress(int32_t, int32_t) override {}
  void TraceDraw() override {}
  void ShowCells(int32_t, const int32_t*) override {}
  void ShowMoveScores(const MoveScoreMark*, int32_t) override {}
  void Pause() override {}
  void Pump() override {}
  bool Stopped() override {
    if (onAsked_) (*onAsked_)();
    return stop_.load(std::memory_order_relaxed) || cancel_.load(std::memory_order_relaxed);
  }

 private:
  const std::atomic<bool>& stop_;
  const std::atomic<bool>& cancel_;
  const std::function<void()>* onAsked_;
};

// The moves of the position at one level of the line (with that many empty
// cells), with bounds and side: a move that ends the game has its answer (a
// leaf) at once.
Node LevelAt(const std::array<char, kBoardBytes>& position, int32_t n, int32_t cellCount, int32_t empties,
             int32_t depth, char colour, int32_t cutBound, int32_t childBound) {
  Node node;
  node.depth = depth;
  node.empties = empties;
  node.colour = colour;
  node.cutBound = cutBound;
  node.childBound = childBound;
  node.best = StartBest(colour);
  for (int32_t x = 0; x < n; ++x) {
    for (int32_t y = 0; y < n; ++y) {
      if (!CanPlace(position.data(), n, colour, x, y)) continue;
      Move m;
      m.x = x;
      m.y = y;
      m.board = position;
      PlaceStone(m.board.data(), n, colour, x, y);
      if (GameResult(m.board.data(), n) != kGameOn) {
        // A move that fills the board is a leaf at any depth, eligible
        // whatever the bounds.
        int32_t cellScore[kBoardBytes];
        const int32_t v = Evaluate(m.board.data(), n, cellCount, cellScore);
        m.results.push_back({kNoGuess, {v, 0, 0, 1}, Range{}, Range{}, {}});
      }
      node.moves.push_back(std::move(m));
    }
  }
  return node;
}

// The line of first moves from the question's position, one level per
// invocation down to where the replies are too small to hand out; false
// (and no levels) when there is nothing to split.
bool LayOutFirstMoves(const SubtreeQuestion& q, std::vector<Node>& nodes) {
  std::array<char, kBoardBytes> position;
  std::memcpy(position.data(), q.board, kBoardBytes);
  int32_t empties = EmptyCells(q.board, q.n);
  int32_t depth = q.depth;
  char colour = q.colour;
  int32_t cutBound = q.cutBound;
  int32_t childBound = q.childBound;
  for (;;) {
    Node node = LevelAt(position, q.n, q.cellCount, empties, depth, colour, cutBound, childBound);
    const bool deeper = !node.moves.empty() && node.moves[0].results.empty() &&
                        SplitDepth(depth - 1, empties - 1) >= kMinSplitDepth;
    if (nodes.empty() && node.moves.size() < 2 && !deeper) return false;
    const int32_t nextCut = node.childBound;
    const int32_t nextChild = node.best;
    std::array<char, kBoardBytes> after = deeper ? node.moves[0].board : position;
    nodes.push_back(std::move(node));
    if (!deeper) return true;
    position = after;
    --empties;
    --depth;
    colour = Opponent(colour);
    cutBound = nextCut;
    childBound = nextChild;
  }
}

// A level's best and choice as an answer with the given leaves.
SearchAnswer AnswerOf(const Node& node, int64_t leaves) {
  SearchAnswer a;
  a.value = node.best;
  a.x = node.chosen < 0 ? -1 : node.moves[node.chosen].x;
  a.y = node.chosen < 0 ? -1 : node.moves[node.chosen].y;
  a.leaves = leaves;
  return a;
}

// The move's answer that holds for the bounds, or nullptr.
const Result* Find(const Move& m, int32_t cutBound, int32_t childBound) {
  for (const Result& r : m.results)
    if (r.Holds(cutBound, childBound)) return &r;
  return nullptr;
}

// Forgets a search that no worker will run (or has run).
void Drop(Task* task);

// The searches waiting for a worker. The next one is a search that the moves
// taken of its line wait for, if there is one, and otherwise the first of
// the others; among each, the trunk's first, then its branches', then theirs
// (each nesting rests on one guess more). Within a nesting, where
// LineContext::byTrunkMove says so, they go by the move of the trunk that
// they hang from, of the deepest level first and then in scan order: the
// guess that a branch is aimed at rests on the answers of the trunk's moves
// before its own, so a branch searched while those are still open is often
// searched again. Then the deepest level first (its answers settle the
// guesses above), then scan order, then the order they were queued in. The
// searches waited for are few, and named as such when a line stops at them
// (Urge); the others are kept in order, so that handing one out does not go
// through them all. A search no longer wanted is dropped when it comes up.
class TaskQueue {
 public:
  TaskQueue() = default;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;
  ~TaskQueue() {
    for (Task* t : ordered_) delete t;
  }

  bool empty() const { return ordered_.empty(); }
  // Those no longer wanted included, until they come up.
  size_t size() const { return ordered_.size(); }

  // Queues t, whose rank holds all of the above but the order of queueing.
  void Push(Task* t) {
    t->rank[5] = pushed_++;
    ordered_.insert(t);
  }

  // Names a queued search as one that its line may be waiting for.
  void Urge(Task* t) {
    if (t->urged || t->running || t->cancel.load()) return;
    t->urged = true;
    urged_.push_back(t);
  }

  // Takes out the next search, or nullptr when none is left.
  Task* Pick() {
    Task* best = nullptr;
    for (size_t i = 0; i < urged_.size();) {
      Task* t = urged_[i];
      if (!WaitedFor(*t)) {
        t->urged = false;
        urged_[i] = urged_.back();
        urged_.pop_back();
        continue;
      }
      if (!best || t->rank < best->rank) best = t;
      ++i;
    }
    if (best) {
      Unurge(best);
      ordered_.erase(best);
      return best;
    }
    while (!ordered_.empty()) {
      Task* t = *ordered_.begin();
      ordered_.erase(ordered_.begin());
      if (t->urged) Unurge(t);
      if (!t->cancel.load()) return t;
      Drop(t);
    }
    return nullptr;
  }

 private:
  struct Earlier {
    bool operator()(const Task* a, const Task* b) const { return a->rank < b->rank; }
  };

  static bool WaitedFor(const Task& t);

  void Unurge(Task* t) {
    t->urged = false;
    urged_.erase(std::find(urged_.begin(), urged_.end(), t));
  }

  std::set<Task*, Earlier> ordered_;
  std::vector<Task*> urged_;
  int64_t pushed_ = 0;
};

// What every line of one search shares: the searches waiting for a worker,
// the trial, and the board's size.
struct LineContext {
  LineContext() = default;
  LineContext(const LineContext&) = delete;
  LineContext& operator=(const LineContext&) = delete;
  TaskQueue queue;
  CutTrial* trial = nullptr;
  int32_t n = 0;
  int32_t cellCount = 0;
  int32_t aheadIfStopping = 1;  // moves searched ahead at a trunk level that may stop
  bool byTrunkMove = false;     // branches handed out by the trunk's move they hang from
  // Searches queued at which a finished branch ahead is not aimed again
  // (CutLine::KeptAside); 0: always aimed again.
  size_t keepAsideWhileQueued = 0;
};

// A line of first moves and what is known of it: the moves taken in scan
// order, level by level from the bottom, and the searches ahead planned for
// the moves not taken yet. Used under the driver's lock, but for the count
// of leaves taken, which the waiting thread reads as it goes.
//
// The search's own line is the trunk. A later move of the trunk with a deep
// reply is searched as a branch: a line from the reply's position, with
// the guess of its childBound B that the trunk holds for it now. The
// branch's answer must say for which B it holds: B is the cutBound of the
// reply's own replies, so the branch's first level gathers the ranges of
// cutBound of its moves' answers (the later ones searched with CutBoth, the
// first one the second level's, which records its own stop tests), and
// nothing below the second level reads B at all. When the guess moves, the
// branch is aimed anew: its first two levels are taken again from what
// their moves already have, and only what no answer holds for is searched
// again.
class CutLine {
 public:
  // A branch's answer says for which childBounds of its first level it
  // holds; with recordsTop, for which cutBounds too.
  CutLine(LineContext& context, int32_t nesting, bool recordsTop, int32_t baseLevel)
      : context_(context),
        nesting_(nesting),
        branch_(nesting > 0),
        recordsTop_(recordsTop),
        baseLevel_(baseLevel) {}
  CutLine(const CutLine&) = delete;
  CutLine& operator=(const CutLine&) = delete;

  // Lays the line out (LayOutFirstMoves) and takes and plans what it can;
  // false when there is nothing to split.
  bool LayOut(const SubtreeQuestion& q) {
    if (!LayOutFirstMoves(q, nodes_)) return false;
    last_ = static_cast<int32_t>(nodes_.size()) - 1;
    Advance();
    return true;
  }

  std::vector<Node>& nodes() { return nodes_; }
  int32_t LastLevel() const { return last_; }
  bool finished() const { return finished_; }
  bool live() const { return !finished_ && !cancelled_; }
  // Whether the line is under way for these bounds of its first level.
  bool AimedAt(int32_t cutBound, int32_t childBound) const {
    return live() && nodes_[0].cutBound == cutBound && nodes_[0].childBound == childBound;
  }
  int32_t LevelFromTop(int32_t level) const { return baseLevel_ + level; }
  int32_t Nesting() const { return nesting_; }
  int64_t Committed() const { return committed_.load(std::memory_order_relaxed); }

  // The first level's answer and the range of its childBound it holds for,
  // once finished.
  Result Outcome() const {
    const Node& top = nodes_[0];
    return {top.childBound,
            AnswerOf(top, top.leaves),
            recordsTop_ ? top.ownTests : Range::Just(top.cutBound),
            top.childTests,
            {}};
  }

  // What the first level is expected to return, when that is known.
  bool Expected(int32_t& best, bool& chose) const {
    if (!nodes_[0].expected) return false;
    best = nodes_[0].expectedBest;
    chose = nodes_[0].expectedChose;
    return true;
  }

  // Stops every search of the line (its moves are no longer wanted).
  void Cancel() {
    cancelled_ = true;
    CancelAll();
  }

  // A branch aimed at other bounds of its first level: the first level is
  // taken again from the start, and the second too where the childBound,
  // its cutBound, moved (nothing below reads either).
  void Aim(int32_t cutBound, int32_t childBound) {
    cancelled_ = false;
    finished_ = false;
    Node& top = nodes_[0];
    // The levels left unsearched below a first move that had an answer of
    // its own (SkipBelow) are searched after all when that answer does not
    // hold at these bounds.
    if (last_ >= 1 && !Find(top.moves[0], childBound, StartBest(top.colour))) {
      for (Node& node : nodes_) {
        if (!node.skipped) continue;
        Restart(node);
        if (context_.trial) ++context_.trial->levelsResumed;
      }
    }
    Restart(top);
    top.cutBound = cutBound;
    if (top.childBound != childBound && last_ >= 1) {
      if (!nodes_[1].skipped) Restart(nodes_[1]);
      nodes_[1].cutBound = childBound;
    }
    top.childBound = childBound;
    Advance();
  }

  // Takes every move that can be taken, bottom-up, and plans the searches
  // ahead. A branch that finishes leaves its answer with its move.
  void Advance() {
    if (!live()) return;
    for (int32_t level = last_; level >= 0; --level) {
      Node& node = nodes_[level];
      if (node.done) continue;
      Take(level);
      if (!node.done) Plan(level);
    }
    if (nodes_[0].done) {
      finished_ = true;
      CancelAll();
      if (owner_) owner_->results.push_back(Outcome());
    }
  }

  // Takes what a search of the trunk's question on one thread had finished
  // when it was made to leave off (LineReached), where the trunk has not
  // got that far: the moves finished at the level where it was. They
  // were searched with the bounds the trunk takes them with, so their
  // answer is exact; the levels below that one searched its first move,
  // and are done with. Only the level's answer after them is known, not
  // each move's (Move::answer stays unset: WaitTaken, which reads it, is
  // the look-ahead's, which takes nothing this way). Gives the number of
  // moves taken.
  int32_t TakeReached(const LineReached& reached) {
    if (reached.levels <= 0) return 0;
    return TakeReached(reached.levels - 1, reached.level[reached.levels - 1]);
  }

  // The same with what the search had finished at one level as it went on
  // (LineReached::now at its deepest level).
  int32_t TakeReached(int32_t level, const LineReached::Level& at) {
    if (branch_ || !live()) return 0;
    if (level < 0 || level > last_) return 0;
    Node& node = nodes_[level];
    const int32_t finished = at.finished;
    if (finished == 0 || node.done || node.next >= finished) return 0;
    for (int32_t below = level + 1; below <= last_; ++below) {
      for (Move& m : nodes_[below].moves) CancelSearches(m);
      nodes_[below].done = true;
    }
    node.chosen = -1;
    for (int32_t j = 0; j < finished; ++j) {
      Move& m = node.moves[j];
      CancelSearches(m);
      m.taken = true;
      if (m.x == at.x && m.y == at.y) node.chosen = j;
    }
    node.next = finished;
    node.best = at.value;
    node.leaves = at.leaves;
    // Every level above is still at its first move, so nothing else of the
    // line is counted.
    committed_.store(at.leaves, std::memory_order_relaxed);
    node.takenLeaves = at.leaves;
    Advance();
    return finished;
  }

  // The calling thread's own search is in move `move` of the level (past
  // the trunk's last level: in the first move of that one); no worker
  // searches that move until it has left it or leaves its search (level
  // -1). The line goes on without it.
  void LeaveToCaller(int32_t level, int32_t move) {
    if (level > last_) {
      level = last_;
      move = 0;
    }
    if (level == callersLevel_ && move == callersMove_) return;
    callersLevel_ = level;
    callersMove_ = level < 0 ? -1 : move;
    Advance();
  }

  // Whether the running search t, of one of this line's moves, could be
  // split: into a branch one nesting deeper than this line, past the most
  // that planning makes, with depth enough for a branch at all.
  bool CanSplit(const Task& t) const {
    const Node& node = nodes_[t.level];
    const Move& m = node.moves[t.move];
    const int32_t branchDepth = BranchDepth(t.level);
    return live() && !t.cancel.load() && !m.branch && !m.noBranch && nesting_ <= kMostNesting &&
           SplitDepth(node.depth - 1, node.empties - 1) >= branchDepth;
  }

  // Searches the move of t as a branch aimed at the guess instead, and
  // stops t; false when there is nothing to split.
  bool SplitRunning(Task& t, int32_t guess) {
    if (!MakeBranch(t.level, t.move, guess)) return false;
    t.splitOff = true;
    t.cancel.store(true);
    if (context_.trial) ++context_.trial->splitRunning;
    return true;
  }

  // Takes what the search that this branch was split from had finished
  // (SplitRunning): the steps of the first level's scan, which hold for
  // every childBound of the first level in guessRange, each the answer of
  // its move's reply with the best before it. The steps do not say which
  // move a reply chose, only whether it chose one (the first level's best
  // moved to that move, or else did not move where it was beaten); a
  // branch reads no more of a move's answer.
  void TakeSplit(const std::vector<CutStep>& steps, Range guessRange) {
    Node& top = nodes_[0];
    const size_t count = std::min(steps.size(), top.moves.size());
    int32_t best = StartBest(top.colour);
    int64_t before = 0;
    for (size_t k = 0; k < count; ++k) {
      const CutStep& step = steps[k];
      Move& m = top.moves[k];
      const bool chose = step.answer.x == m.x && step.answer.y == m.y;
      const bool beats = Better(top.colour, step.value, best);
      SearchAnswer a{step.value, beats && !chose ? -1 : 0, 0, step.answer.leaves - before};
      m.results.push_back({best, a, guessRange, Range::Just(best), {}});
      if (context_.trial) ++context_.trial->takenFromSplit;
      best = step.answer.value;
      before = step.answer.leaves;
    }
  }

  // After a search of the line's has come in: the line and every line it
  // is a branch of go on, each with what the one below now has or expects.
  void AdvanceUp() {
    for (CutLine* line = this; line; line = line->up_) line->Advance();
  }

 private:
  static void Restart(Node& node) {
    node.next = 0;
    node.best = StartBest(node.colour);
    node.chosen = -1;
    node.done = false;
    node.skipped = false;
    node.leaves = 0;
    node.ownTests = Range{};
    node.childTests = Range{};
    node.expected = false;
    for (Move& m : node.moves) m.taken = false;
  }

  // The level took its first move from an answer of its own: the levels
  // below, which search that move's reply, are not needed (unless the
  // line is aimed anew).
  void SkipBelow(int32_t level) {
    for (int32_t below = level + 1; below <= last_; ++below) {
      Node& node = nodes_[below];
      if (node.done) continue;
      for (Move& m : node.moves) CancelSearches(m);
      node.done = true;
      node.skipped = true;
      if (context_.trial) ++context_.trial->levelsSkipped;
    }
  }

  // Whether the level's invocation has to record its own stop tests, and
  // whether its moves' answers have to say for which cutBounds they hold.
  bool RecordsOwnTests(int32_t level) const { return (branch_ && level == 1) || (recordsTop_ && level == 0); }
  bool GathersChildTests(int32_t level) const { return branch_ && level == 0; }

  void CancelSearches(Move& m) {
    for (Task* t : m.inFlight) t->cancel.store(true);
    if (m.branch) m.branch->Cancel();
  }

  void CancelAll() {
    for (Node& node : nodes_)
      for (Move& m : node.moves) CancelSearches(m);
  }

  // Whether a search of the move is queued or running and still wanted.
  static bool Searching(const Move& m) {
    if (m.branch && m.branch->live()) return true;
    for (const Task* t : m.inFlight)
      if (!t->cancel.load()) return true;
    return false;
  }

  // The answer of move j of the level for the level's bounds now, or false.
  // The first move's is the level below's, unless it has one of its own
  // (TakeSplit); fromBelow tells which.
  bool AnswerFor(int32_t level, int32_t j, SearchAnswer& answer, Range& cut, int32_t& guess,
                 bool& fromBelow) {
    Node& node = nodes_[level];
    Move& move = node.moves[j];
    fromBelow = j == 0 && level < last_ && !Find(move, node.childBound, node.best);
    if (fromBelow) {
      const Node& below = nodes_[level + 1];
      if (!below.done) return false;
      answer = AnswerOf(below, below.leaves);
      cut = below.ownTests;
      guess = node.best;
      return true;
    }
    const Result* r = Find(move, node.childBound, node.best);
    if (!r) {
      CutTrial* trial = context_.trial;
      if (trial && trial->awaitAhead && Searching(move)) return false;
      const bool again = !move.results.empty();
      if (Ensure(level, j, node.best) && again && trial) ++trial->searchedAgain;
      // A branch may have its answer at once.
      r = Find(move, node.childBound, node.best);
      if (!r) return false;
    }
    answer = r->At(Opponent(node.colour), node.childBound, cut);
    guess = r->guess;
    return true;
  }

  void Take(int32_t level) {
    Node& node = nodes_[level];
    const int32_t count = static_cast<int32_t>(node.moves.size());
    while (node.next < count) {
      const int32_t j = node.next;
      Move& move = node.moves[j];
      int32_t guess = 0;
      bool chain = false;
      if (!AnswerFor(level, j, move.answer, move.cut, guess, chain)) {
        for (Task* t : move.inFlight) context_.queue.Urge(t);
        return;
      }
      if (j == 0 && !chain) SkipBelow(level);
      if (!chain && guess != kNoGuess && guess != node.best && context_.trial) ++context_.trial->takenAhead;
      node.leaves += move.answer.leaves;
      if (!branch_) {
        if (!chain) committed_.fetch_add(move.answer.leaves, std::memory_order_relaxed);
        node.takenLeaves = committed_.load(std::memory_order_relaxed);
      }
      if (GathersChildTests(level)) node.childTests.Meet(move.cut);
      move.taken = true;
      const int32_t value = move.answer.value;
      if (move.answer.x != -1 && Better(node.colour, value, node.best)) {
        node.best = value;
        node.chosen = j;
      }
      // Searches of the move with other bounds are of no more use.
      CancelSearches(move);
      ++node.next;
      const bool stops = Stops(node.colour, value, node.cutBound);
      // The last move ends the scan either way.
      if (RecordsOwnTests(level) && node.next < count)
        RecordStopTest(node.colour, value, stops, node.ownTests.lo, node.ownTests.hi);
      if (stops) {
        for (Move& m : node.moves) CancelSearches(m);
        break;
      }
    }
    node.done = true;
  }

  // Makes sure that move j of the level is being searched with this guess,
  // or has an answer that holds for it; true when that takes a search that
  // was not under way.
  bool Ensure(int32_t level, int32_t j, int32_t guess) {
    Node& node = nodes_[level];
    Move& m = node.moves[j];
    if (Find(m, node.childBound, guess)) return false;
    if (level == callersLevel_ && j == callersMove_) return false;
    CutTrial* trial = context_.trial;
    if (m.branch) {
      if (m.branch->AimedAt(node.childBound, guess) || KeptAside(node, j, *m.branch)) return false;
      if (trial) ++trial->aimedAgain;
      m.branch->Aim(node.childBound, guess);
      return true;
    }
    const int32_t branchDepth = BranchDepth(level);
    const int32_t nestingDepth = trial && trial->nestingDepth > 0 ? trial->nestingDepth : kNestingDepth;
    if (!m.noBranch && nesting_ < kMostNesting &&
        SplitDepth(node.depth - 1, node.empties - 1) >= branchDepth + nestingDepth * nesting_ &&
        MakeBranch(level, j, guess))
      return true;
    for (Task* t : m.inFlight)
      if (t->guess == guess && !t->cancel.load()) return false;
    for (Task* t : m.inFlight) {
      if (!t->running && !t->cancel.load()) {
        t->guess = guess;
        PlanTakeUp(*t, m, node.childBound);
        return true;
      }
    }
    // A search of the move running with another guess, deep enough to be
    // split, becomes a branch aimed at this one: what it had finished holds
    // for a range of guesses, which the branch takes (TakeSplit), and the
    // branch's answers outlive the next change of guess too, where a second
    // search would start from nothing.
    for (Task* t : m.inFlight) {
      if (!t->running || !t->both || !CanSplit(*t) || !SplitRunning(*t, guess)) continue;
      if (trial) ++trial->splitForGuess;
      return true;
    }
    Task* t = new Task{this, level, j, guess, GathersChildTests(level), {}, {}};
    const Anchor anchor = context_.byTrunkMove && !(trial && trial->mixBranches) ? anchor_ : Anchor{};
    t->rank = {nesting_, -anchor.level, anchor.move, -LevelFromTop(level), j, 0};
    PlanTakeUp(*t, m, node.childBound);
    m.inFlight.push_back(t);
    context_.queue.Push(t);
    return true;
  }

  // A branch searched ahead that has finished, for a guess that has moved
  // since, waits until its move is next while the workers have searches
  // enough queued: the moves before it, whose answers moved the guess,
  // often move it again, and each pass aimed at a guess of the moment is
  // then searched for nothing (in an 8 x 8 mid-game whose first level kept
  // finding better moves, the branches of its last seven moves finished
  // four or five times each, 0.7 of the leaves counted in all).
  bool KeptAside(const Node& node, int32_t j, const CutLine& branch) const {
    const size_t enough = context_.keepAsideWhileQueued;
    if (enough == 0 || j == node.next || !branch.finished() || context_.queue.size() < enough) return false;
    if (context_.trial) ++context_.trial->keptAside;
    return true;
  }

  // The depth of reply that a branch takes at the least, at the level.
  int32_t BranchDepth(int32_t level) const {
    const CutTrial* trial = context_.trial;
    if (trial && trial->branchDepth > 0) return trial->branchDepth;
    if (context_.n <= 8) return kMinBranchDepth;
    return !branch_ && level == 0 ? kMinSplitDepth : kMinWideBranchDepth;
  }

  // Makes move j of the level a branch aimed at the guess; false (and the
  // move is never tried as one again) when there is nothing to split.
  bool MakeBranch(int32_t level, int32_t j, int32_t guess) {
    Node& node = nodes_[level];
    Move& m = node.moves[j];
    BranchLine line(new CutLine(context_, nesting_ + 1, GathersChildTests(level), LevelFromTop(level) + 1));
    line->up_ = this;
    line->owner_ = &m;
    line->anchor_ = branch_ ? anchor_ : Anchor{level, j};
    const SubtreeQuestion q{
        m.board.data(),  context_.n, context_.cellCount, node.depth - 1, Opponent(node.colour),
        node.childBound, guess};
    if (!line->LayOut(q)) {
      m.noBranch = true;
      return false;
    }
    if (CutTrial* trial = context_.trial) {
      ++trial->branches;
      if (branch_) ++trial->nestedBranches;
    }
    m.branch = std::move(line);
    return true;
  }

  // A search of a move whose answers say for which cutBounds they hold
  // takes up the longest scan of an earlier one that holds for its guess
  // but stopped sooner than cutBound would stop it.
  static void PlanTakeUp(Task& t, const Move& m, int32_t cutBound) {
    t.takeUp.clear();
    if (!t.both) return;
    const Result* from = nullptr;
    for (const Result& r : m.results)
      if (!r.steps.empty() && r.child.Holds(t.guess) && !r.cut.Holds(cutBound) &&
          (!from || r.steps.size() > from->steps.size()))
        from = &r;
    if (!from) return;
    t.takeUp = from->steps;
    t.takeUpChild = from->child;
  }

  // What move j of the level is expected to score with the given best so
  // far; false when nothing is known of it yet.
  bool ExpectedOf(int32_t level, int32_t j, int32_t best, int32_t& value, bool& eligible) const {
    const Node& node = nodes_[level];
    const Move& m = node.moves[j];
    const Result* r = Find(m, node.childBound, best);
    if (j == 0 && level < last_ && !r) {
      const Node& below = nodes_[level + 1];
      if (!below.expected) return false;
      value = below.expectedBest;
      eligible = below.expectedChose;
      return true;
    }
    if (!r && m.branch && m.branch->live() && m.branch->Expected(value, eligible)) return true;
    if (!r && !m.results.empty()) r = &m.results.back();
    if (!r) return false;
    Range same;
    const SearchAnswer a = r->At(Opponent(node.colour), node.childBound, same);
    value = a.value;
    eligible = a.x != -1;
    return true;
  }

  // Searches the moves after the next one ahead, each with the best it is
  // expected to get: the best so far, raised by what the moves in between
  // are expected to score (a move with no answer yet by nothing).
  void Plan(int32_t level) {
    Node& node = nodes_[level];
    node.expected = false;
    int32_t best = node.best;
    bool chose = node.chosen != -1;
    const int32_t count = static_cast<int32_t>(node.moves.size());
    const CutTrial* trial = context_.trial;
    // A level of the trunk whose invocation may stop (its cutBound came
    // from the question: a reply's search in a turn) often stops after a
    // few moves, and the moves searched ahead beyond them would be lost:
    // only a few are searched ahead there.
    const bool mayStop = !branch_ && std::abs(node.cutBound) < kStartBest;
    const int32_t last = mayStop ? std::min(count - 1, node.next + context_.aheadIfStopping) : count - 1;
    for (int32_t j = node.next; j < count; ++j) {
      if (j > node.next && j <= last) Ensure(level, j, trial ? best + trial->skew : best);
      int32_t value = 0;
      bool eligible = false;
      if (!ExpectedOf(level, j, best, value, eligible)) {
        // The first level's move waits for the line below.
        if (j == 0 && level < last_) return;
        // Not searched yet: expected not to change the best.
        continue;
      }
      if (eligible && Better(node.colour, value, best)) {
        best = value;
        chose = true;
      }
      if (Stops(node.colour, value, node.cutBound)) {
        HoldAfter(node, j);
        break;
      }
    }
    node.expected = true;
    node.expectedBest = best;
    node.expectedChose = chose;
  }

  // The moves after the one where the level is expected to stop are of no
  // use unless what is expected changes, and a branch among them is a
  // large piece of work: it is stopped. What it finished stays with its
  // move, and aiming it again (when the expected stop moves past it) takes
  // that up. A line laid out before its guess was known has searched its
  // second level's moves ahead as if that level never stopped.
  void HoldAfter(Node& node, int32_t j) {
    const int32_t count = static_cast<int32_t>(node.moves.size());
    for (int32_t k = j + 1; k < count; ++k) {
      CutLine* branch = node.moves[k].branch.get();
      if (!branch || !branch->live()) continue;
      branch->Cancel();
      if (context_.trial) ++context_.trial->branchesHeld;
    }
  }

  LineContext& context_;
  const int32_t nesting_;  // 0 for the trunk, 1 for its branches, 2 for theirs
  const bool branch_;
  const bool recordsTop_;
  const int32_t baseLevel_;  // the trunk's level of its first level
  // A branch's move of the trunk: its own, or that of the branch it is of.
  struct Anchor {
    int32_t level = 0;
    int32_t move = 0;
  } anchor_;
  CutLine* up_ = nullptr;  // the line of which this is a branch
  Move* owner_ = nullptr;  // and the move there
  std::vector<Node> nodes_;
  int32_t last_ = 0;
  // The trunk's move that the calling thread's own search is in, left to
  // it while it goes on (LeaveToCaller); -1 for none.
  int32_t callersLevel_ = -1;
  int32_t callersMove_ = -1;
  bool finished_ = false;
  bool cancelled_ = false;
  std::atomic<int64_t> committed_{0};
};

void BranchDeleter::operator()(CutLine* line) const { delete line; }

// Forgets a task that is off the queue.
void Drop(Task* task) {
  std::vector<Task*>& inFlight = task->line->nodes()[task->level].moves[task->move].inFlight;
  for (size_t i = 0; i < inFlight.size(); ++i) {
    if (inFlight[i] == task) {
      inFlight.erase(inFlight.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  delete task;
}

// A search that the moves taken of its line wait for: the next move of its
// level, with the level's best so far.
bool TaskQueue::WaitedFor(const Task& t) {
  if (t.running || t.cancel.load()) return false;
  const Node& node = t.line->nodes()[t.level];
  return node.next == t.move && node.best == t.guess;
}

// What a search's threads read without the driver's lock. They are kept
// apart from the driver because the calling thread's own search reads them
// from its start, and the driver is made only if that search outlasts its
// first spell (AloneFirst): most end sooner, and then pay nothing for it.
struct CutFlags {
  std::atomic<bool> stop{false};  // every search stops: closing, or the answer is no longer wanted
  std::atomic<bool> done{false};  // the workers' answer is in
};

// The threads around the trunk: the workers search what the lines plan, the
// calling thread waits for the first level's moves to be taken.
class CutDriver {
 public:
  CutDriver(const SubtreeKernel& kernel, int32_t n, int32_t cellCount, int32_t threads, CutTrial* trial,
            CutFlags& flags)
      : kernel_(kernel), threads_(threads), line_(context_, 0, false, 0), trial_(trial), flags_(flags) {
    context_.trial = trial;
    context_.n = n;
    context_.cellCount = cellCount;
    // On 8 threads 3, on 2 to 5 threads 1: with fewer threads, each search
    // ahead for nothing takes a larger share of them.
    context_.aheadIfStopping = std::max(1, (threads - 2) / 2);
    // Hand out the branches by the trunk's move they hang from (TaskQueue),
    // so that a branch runs once the guess it is aimed at has settled, on
    // two threads: there the branches of the first level's later moves
    // searched with guesses that moved later were the larger waste (the
    // 20x20 mid-game searched 1.01-1.02 leaves per leaf counted that way,
    // against 1.10 by level alone). More threads would go to one big branch
    // that way and search its levels' later moves ahead with guesses still
    // open: on 8 threads the 8x8 and 6x6 starts searched 1.15-1.23 and
    // 1.13-1.15, against 1.09-1.10 and 1.07-1.11 by level alone.
    context_.byTrunkMove = threads <= 2;
    // A finished branch ahead waits for its turn while four searches a
    // thread are queued (CutLine::KeptAside): on 8 threads an 8 x 8
    // mid-game whose first level kept finding better moves took 0.40 s
    // against 0.52 s, and the bench's rows the same within 2%. On two
    // threads the order by the trunk's move does as much.
    context_.keepAsideWhileQueued = static_cast<size_t>(threads > 2 ? 4 * threads : 0);
    if (trial && trial->keepAsideWhileQueued > 0) context_.keepAsideWhileQueued = trial->keepAsideWhileQueued;
  }

  // Lays out the line of first moves from the position; false when there
  // is nothing to split.
  bool Build(const SubtreeQuestion& q) {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.LayOut(q);
  }

  // The body of every worker thread.
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (context_.queue.empty() && !line_.finished() && !Stopped()) SplitRunning(nullptr);
      wake_.wait(lock, [&] { return line_.finished() || Stopped() || !context_.queue.empty(); });
      if (line_.finished() || Stopped()) return;
      Task* task = context_.queue.Pick();
      if (!task) continue;
      task->running = true;
      task->started = std::chrono::steady_clock::now();
      searching_.push_back(task);
      if (trial_ && trial_->splitHandedOut) SplitRunning(task);
      CountRunning(+1);
      const Node& node = task->line->nodes()[task->level];
      if (trial_) {
        ++trial_->handedOut;
        trial_->fewestEmpties = std::min(trial_->fewestEmpties, node.empties - 1);
      }
      const SubtreeQuestion q{task->line->nodes()[task->level].moves[task->move].board.data(),
                              context_.n,
                              context_.cellCount,
                              node.depth - 1,
                              Opponent(node.colour),
                              node.childBound,
                              task->guess};
      const bool both = task->both;
      // A reply whose cutBound is the guess (its answer has to say for
      // which guesses it holds) is searched with steps, so that it holds
      // for every guess that stops it no later; a scan searched before for
      // a guess that stopped it sooner is taken up where it stopped.
      std::vector<CutStep> steps = task->takeUp;
      const bool takeUp = !steps.empty();
      const Range takeUpChild = task->takeUpChild;
      const int64_t takenUp = takeUp ? steps.back().answer.leaves : 0;
      lock.unlock();

      std::function<void()> splitLater;
      if (trial_ && trial_->splitAfterReads > 0)
        splitLater = [this, task, reads = 0u]() mutable {
          if (++reads == trial_->splitAfterReads) SplitNow(*task);
        };
      TaskHost host(flags_.stop, task->cancel, splitLater ? &splitLater : nullptr);
      Pacer pacer = Pacer::AskingEveryRead(&host);

      const SearchAnswer answer = both ? kernel_.CutBoth(q, &pacer, nullptr, &steps, takeUp)
                                       : kernel_.CutInterval(q, &pacer, nullptr);

      LockBriefly(lock);
      CountRunning(-1);
      if (trial_) trial_->leavesSearched += answer.leaves - takenUp;
      Move& owner = task->line->nodes()[task->level].moves[task->move];
      // A search that ran to its end is kept even when it was no longer
      // wanted: a branch aimed anew may want it again.
      const bool whole = !Stopped() && !pacer.stopped();
      CutLine* line = task->line;
      const bool splitOff = task->splitOff;
      searching_.erase(std::find(searching_.begin(), searching_.end(), task));
      if (whole && !takeUp) Took(q.depth, std::chrono::steady_clock::now() - task->started);
      Drop(task);
      // The childBounds its answer (or the steps it finished) holds for.
      Range child{answer.lo, answer.hi};
      if (takeUp) child.Meet(takeUpChild);
      if (whole) {
        const Range cut = both ? Range{answer.cutLo, answer.cutHi} : Range::Just(q.cutBound);
        owner.results.push_back({q.childBound, answer, cut, child, std::move(steps)});
        line->AdvanceUp();
      } else if (splitOff && both && !Stopped() && owner.branch) {
        // Split while running: the branch that searches its move now takes
        // the moves it had finished.
        owner.branch->TakeSplit(steps, child);
        owner.branch->AdvanceUp();
      }
      if (line_.finished()) flags_.done.store(true, std::memory_order_relaxed);
      wake_.notify_all();
    }
  }

  // A thread with nothing to do while big searches run (the end of a
  // search, where its last few moves run one to a thread) may split one of
  // them, losing what it had done (but for the moves a branch's first-level
  // search had finished, which its branch takes): the one expected to run
  // longest, from the searches of its depth that came in so far (or from
  // its own time, once it has run longer than half of theirs), if
  // searching it again over the idle threads and itself (with a fifth more
  // for the searches ahead that a branch makes) is expected to end sooner.
  // A trial may have a search split as it is handed out (only), the same
  // way.
  void SplitRunning(Task* only) {
    if (only) {
      if (only->line->CanSplit(*only) && only->line->SplitRunning(*only, only->guess)) wake_.notify_all();
      return;
    }
    const double idle = threads_ - static_cast<double>(searching_.size());
    if (idle < 1) return;
    const auto now = std::chrono::steady_clock::now();
    Task* longest = nullptr;
    double most = 0;
    for (Task* t : searching_) {
      if (!t->line->CanSplit(*t)) continue;
      // One that has run for more than half of what they took is expected
      // to run as long again: searches of one depth differ tenfold and
      // more, and the long ones are those still running at the end.
      const double elapsed = std::chrono::duration<double>(now - t->started).count();
      const double took = std::max(TookOnAverage(t->line->nodes()[t->level].depth - 1), 2 * elapsed);
      const double left = took - elapsed;
      if (left <= 1.2 * took / (idle + 1)) continue;
      if (!longest || left > most) {
        longest = t;
        most = left;
      }
    }
    if (longest && longest->line->SplitRunning(*longest, longest->guess)) wake_.notify_all();
  }

  // A trial's split of a running search, from its own thread.
  void SplitNow(Task& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!trial_->flipSkew) {
      SplitRunning(&task);
      return;
    }
    trial_->skew = -trial_->skew;
    if (!task.cancel.load()) task.line->AdvanceUp();
    wake_.notify_all();
  }

  // The seconds that the whole searches of a reply of this depth took on
  // average, 0 before any came in.
  double TookOnAverage(int32_t depth) const {
    const Timed& d = took_[static_cast<size_t>(std::min<int32_t>(depth, 63))];
    return d.count > 0 ? d.seconds / d.count : 0.0;
  }

  void Took(int32_t depth, std::chrono::steady_clock::duration time) {
    Timed& d = took_[static_cast<size_t>(std::min<int32_t>(depth, 63))];
    d.seconds += std::chrono::duration<double>(time).count();
    ++d.count;
  }

  // Stops every worker at once (the program is closing).
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    StopLocked();
  }

  int64_t Committed() const { return line_.Committed(); }

  // Waits until the first level's move at (x, y) is taken and gives its
  // answer; the pacer (may be null) is kept going meanwhile, with `leaves`
  // showing base plus what is taken inside the move so far. False when
  // there is no such move or the search stopped first.
  bool WaitTaken(int32_t x, int32_t y, SearchAnswer& answer, int64_t* shown, Pacer* pacer) {
    std::unique_lock<std::mutex> lock(mutex_);
    const Node& root = line_.nodes()[0];
    int32_t j = 0;
    const int32_t count = static_cast<int32_t>(root.moves.size());
    while (j < count && (root.moves[j].x != x || root.moves[j].y != y)) ++j;
    if (j == count) return false;
    const Move& move = root.moves[j];
    const int64_t base = shown ? *shown : 0;
    for (;;) {
      if (move.taken) break;
      if (Stopped() || root.done) return false;
      wake_.wait_for(lock, std::chrono::milliseconds(10),
                     [&] { return move.taken || Stopped() || root.done; });
      if (move.taken || !pacer) continue;
      const int64_t inside = root.next == j ? line_.Committed() - root.takenLeaves : 0;
      lock.unlock();
      if (shown) *shown = base + inside;
      const bool stop = PumpPacer(pacer);
      lock.lock();
      if (stop) {
        StopLocked();
        return false;
      }
    }
    answer = move.answer;
    if (shown) *shown = base + answer.leaves;
    return true;
  }

  // Keeps the pacer going, with shown at before plus what is taken so far,
  // until the answer is in or the host stops the search.
  void WaitDone(Pacer* pacer, int64_t* shown, int64_t before) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!line_.finished() && !Stopped()) {
      wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return line_.finished() || Stopped(); });
      if (line_.finished() || Stopped()) break;
      lock.unlock();
      if (shown) *shown = before + line_.Committed();
      const bool stop = PumpPacer(pacer);
      lock.lock();
      if (stop) StopLocked();
    }
  }

  // Lays out the line of first moves for a search that the calling thread
  // is still at, which from then on counts as one running beside the
  // workers (for the trial's record); false when there is nothing to split.
  bool LayOutBeside(const SubtreeQuestion& q) {
    std::lock_guard<std::mutex> lock(mutex_);
    layOut_ = line_.LayOut(q) ? LayOut::kDone : LayOut::kNothingToSplit;
    if (layOut_ == LayOut::kDone) CountRunning(+1);
    wake_.notify_all();
    return layOut_ == LayOut::kDone;
  }

  // Waits until LayOutBeside is through; the trunk's last level, or -1 when
  // there was nothing to split.
  int32_t AwaitLayOut() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return layOut_ != LayOut::kPending; });
    return layOut_ == LayOut::kDone ? line_.LastLevel() : -1;
  }

  // Hands the trunk what the calling thread's own search had finished when
  // it left it.
  void TakeReached(const LineReached& reached) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t taken = line_.TakeReached(reached);
    if (trial_) trial_->takenFromAlone += taken;
    line_.LeaveToCaller(-1, -1);
    if (line_.finished()) flags_.done.store(true, std::memory_order_relaxed);
    wake_.notify_all();
  }

  // While the calling thread's own search goes on beside the workers: hands
  // the trunk the moves it has finished at its deepest level so far, and
  // leaves it the move it is in. False, and nothing done, while the line is
  // being laid out.
  bool Feed(const LineReached& reached) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (layOut_ == LayOut::kPending) return false;
    const int32_t level = reached.deepest;
    if (layOut_ == LayOut::kNothingToSplit || level < 0 || level >= LineReached::kLevels || !line_.live())
      return true;
    if (reached.deepestFinished > 0 && reached.now.finished == reached.deepestFinished) {
      const int32_t taken = line_.TakeReached(level, reached.now);
      if (trial_) trial_->takenAsItWent += taken;
    }
    line_.LeaveToCaller(level, reached.deepestFinished);
    if (line_.finished()) flags_.done.store(true, std::memory_order_relaxed);
    wake_.notify_all();
    return true;
  }

  // The calling thread has left its search (see LayOutBeside).
  void CallerLeft() {
    std::lock_guard<std::mutex> lock(mutex_);
    CountRunning(-1);
  }

  // The answer of the first level, once it is done.
  SearchAnswer Answer() {
    std::lock_guard<std::mutex> lock(mutex_);
    CountRunning(0);
    return AnswerOf(line_.nodes()[0], line_.Committed());
  }

 private:
  // The trial's record of the searches running, at each change of their
  // number.
  void CountRunning(int32_t change) {
    if (!trial_) return;
    const auto now = std::chrono::steady_clock::now();
    if (timing_) {
      const double spell = std::chrono::duration<double>(now - lastChange_).count();
      trial_->seconds += spell;
      if (running_ < threads_) trial_->underfullSeconds += spell;
    }
    running_ += change;
    lastChange_ = now;
    timing_ = timing_ || change > 0;
  }

  bool Stopped() const { return flags_.stop.load(std::memory_order_relaxed); }

  void StopLocked() {
    flags_.stop.store(true);
    line_.Cancel();
    wake_.notify_all();
  }

  const SubtreeKernel& kernel_;
  const int32_t threads_;
  LineContext context_;
  CutLine line_;
  CutTrial* const trial_;
  // Whether the line is laid out yet, when the calling thread searches
  // first (AloneFirst).
  enum class LayOut { kPending, kDone, kNothingToSplit };
  LayOut layOut_ = LayOut::kPending;
  std::vector<Task*> searching_;  // handed out and not back yet
  struct Timed {
    double seconds = 0;
    int32_t count = 0;
  };
  std::array<Timed, 64> took_{};  // by the depth of the reply (the deeper ones with the last)
  int32_t running_ = 0;
  bool timing_ = false;
  std::chrono::steady_clock::time_point lastChange_;
  std::mutex mutex_;
  std::condition_variable wake_;
  CutFlags& flags_;
};

// How long the calling thread searches alone: the first spell with no
// worker, then with the workers beside it. A spell is a time, or when that
// is zero, a count of clock reads of the pacer.
struct Spell {
  std::chrono::steady_clock::duration time;
  uint32_t clockReads;
};

void Arm(Pacer& pacer, const Spell& spell, LimitEnd* onEnd) {
  if (spell.time.count() == 0) {
    pacer.Limit(std::max<uint32_t>(spell.clockReads, 1), {}, onEnd);
  } else {
    pacer.LimitFor(spell.time, onEnd);
  }
}

// One call of ThreadedCut.
struct CutCall {
  const SubtreeKernel& kernel;
  const SubtreeQuestion& q;
  int32_t threads;
  Pacer* pacer;
  int64_t* shown;
  CutTrial* trial;
};

// The ends of the calling thread's spells alone (AloneFirst), on its
// thread: the first makes the driver and starts the workers beside it;
// from then on it is called at every clock read of the pacer, hands the
// trunk what the search has finished, and at each later spell's end says
// whether it leaves its search now. Making one costs a few stores, and
// most searches end before their first spell does. The team is joined
// before the driver goes.
class Beside final : public LimitEnd {
 public:
  Beside(const CutCall& call, CutFlags& flags, Pacer& paced, Spell second, LineReached& reached)
      : call_(call), flags_(flags), paced_(paced), second_(second), reached_(reached) {}
  bool Ended() override {
    if (!driver_) return Start();
    Feed();
    if (!SpellOver()) {
      paced_.Limit(1, {}, this);
      return false;
    }
    return Leave();
  }
  CutDriver* driver() const { return driver_.get(); }
  void Join() { team_.Join(); }

 private:
  // The line is laid out by the first worker, not here: on a long line with
  // many branches that takes milliseconds, which the calling thread's own
  // search would lose. With a pacer the calling thread keeps its host going
  // once it leaves its search; without one it joins the workers.
  bool Start() {
    driver_ = std::make_unique<CutDriver>(call_.kernel, call_.q.n, call_.q.cellCount, call_.threads,
                                          call_.trial, flags_);
    CutDriver& made = *driver_;
    const int32_t workers = call_.pacer ? call_.threads : call_.threads - 1;
    const SubtreeQuestion& asked = call_.q;
    team_ = WorkerThread([&made, workers, &asked] {
      if (!made.LayOutBeside(asked)) return;
      ParallelFor(workers, workers, [&made](int32_t) { made.Work(); });
    });
    // From now on the search keeps its answer so far at its deepest level,
    // which it has not kept until here.
    reached_.keepsNow = true;
    reached_.now.finished = -1;
    GoOn();
    return false;
  }
  // Another spell beside the workers, with a call at every clock read of
  // it, at which the trunk is handed what the search has finished.
  void GoOn() {
    if (second_.time.count() == 0) {
      readsLeft_ = std::max<uint32_t>(second_.clockReads, 1);
    } else {
      spellEnd_ = std::chrono::steady_clock::now() + second_.time;
    }
    paced_.Limit(1, {}, this);
  }
  bool SpellOver() {
    if (second_.time.count() == 0) return --readsLeft_ == 0;
    return std::chrono::steady_clock::now() >= spellEnd_;
  }
  // Hands the trunk what the search has finished since the last time, once
  // the line is laid out. (A trial's spells are counted in clock reads, so
  // that a test runs the same on any machine: it waits for the line there.)
  void Feed() {
    if (reached_.deepest == fedAt_ && reached_.deepestFinished == fedFinished_) return;
    if (second_.time.count() == 0) driver_->AwaitLayOut();
    if (!driver_->Feed(reached_)) return;
    fedAt_ = reached_.deepest;
    fedFinished_ = reached_.deepestFinished;
  }
  // Leaving would throw the search away while it is inside the first move
  // of the trunk's last level (or deeper still), or has only just entered a
  // level: nothing it has finished could be taken. It then goes on beside
  // the workers for another spell.
  bool Leave() {
    const int32_t last = driver_->AwaitLayOut();
    if (last < 0) return false;  // nothing to split: on alone to the end
    const int32_t at = reached_.deepest;
    if (at < 0 || (at <= last && at < LineReached::kLevels && reached_.deepestFinished > 0)) return true;
    GoOn();
    return false;
  }

  const CutCall& call_;
  CutFlags& flags_;
  Pacer& paced_;
  const Spell second_;
  LineReached& reached_;
  std::unique_ptr<CutDriver> driver_;
  WorkerThread team_;
  uint32_t readsLeft_ = 0;
  std::chrono::steady_clock::time_point spellEnd_{};
  int32_t fedAt_ = -1;
  int32_t fedFinished_ = 0;
};

// The calling thread searches the whole question alone. If it is still at
// it after the first spell, the driver is made and the workers start beside
// it and lay out the line; after the second spell it leaves its search and
// joins them (or, with a pacer, keeps the host going for them). The answer
// is whichever ends first; both are exact. A trial is told whether it is
// the calling thread's (searchedAlone). The moves it finishes on the line
// of first moves are handed to the trunk as it goes on beside the workers,
// and the move it is in is left to it, so that they do not search what it
// is searching; when it leaves, what it had finished is handed over too,
// so that its time is not lost. Until it has some that the trunk can take,
// it goes on.
SearchAnswer AloneFirst(const CutCall& call, Spell first, Spell second) {
  const int64_t before = call.shown ? *call.shown : 0;
  CutFlags flags;
  TaskHost done(flags.done, flags.stop);  // the workers' answer is in
  Pacer own = Pacer::AskingEveryRead(&done);
  Pacer& paced = call.pacer ? *call.pacer : own;
  LineReached reached;
  Beside beside(call, flags, paced, second, reached);
  Arm(paced, first, &beside);
  int64_t leaves = 0;  // shown only if the answer is this search's
  // One answer object for both ends, returned in place: a copy of a fresh
  // one would read it back before its stores are done.
  SearchAnswer answer = call.kernel.CutReaching(call.q, &paced, &leaves, &reached);
  const bool over = paced.overBudget();
  paced.Unlimit();
  const bool searchedAlone = !over && (call.pacer || !own.stopped());
  if (call.trial) call.trial->searchedAlone = searchedAlone;
  CutDriver* driver = beside.driver();
  if (searchedAlone) {
    if (driver) {
      driver->Stop();
      beside.Join();
    }
    if (call.shown) *call.shown = before + leaves;
    return answer;
  }
  driver->CallerLeft();
  if (call.trial) call.trial->callerLeaves = answer.leaves;
  driver->TakeReached(reached);
  if (call.pacer)
    driver->WaitDone(call.pacer, call.shown, before);
  else
    driver->Work();
  beside.Join();
  if (call.shown) *call.shown = before + driver->Committed();
  answer = driver->Answer();
  return answer;
}

// Most searches of a reply end in a few milliseconds, before the threads
// would have started or their guesses ahead settled, and one thread does
// them faster alone. So the calling thread first searches alone, for up to
// kAlone with no thread started, then for up to kBeside more with the
// workers started beside it (AloneFirst); a search that outlasts
// both is left to the workers, with the moves that the calling thread had
// finished on the line of first moves (once it has some that the trunk
// can take). A search of a few milliseconds runs as on one thread. The
// trunk takes the moves it finishes as it goes on beside them, so it can
// leave soon: searches of 20 to 60 ms on 2 threads took 0.70 of one
// thread's time with 5 ms beside, 0.64 with 2 ms, and none of a
// millisecond or more was slower than one thread on 2 or on 8.
constexpr std::chrono::milliseconds kAlone{3};
constexpr std::chrono::milliseconds kBeside{2};

}  // namespace

SearchAnswer ThreadedCut(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads, Pacer* pacer,
                         int64_t* shown, CutTrial* trial) {
  const bool splits =
      (threads > 1 || (trial && trial->splitOnOneThread)) && !(pacer && pacer->stopped()) && Splittable(q);
  if (!splits) {
    if (trial) trial->searchedAlone = true;
    return kernel.Cut(q, pacer, shown);
  }
  if (!trial || trial->aloneTimed || trial->aloneClockReads > 0) {
    const CutCall call{kernel, q, threads, pacer, shown, trial};
    return trial && !trial->aloneTimed
               ? AloneFirst(call, Spell{{}, trial->aloneClockReads}, Spell{{}, trial->besideClockReads})
               : AloneFirst(call, Spell{kAlone, 0}, Spell{kBeside, 0});
  }
  CutFlags flags;
  CutDriver driver(kernel, q.n, q.cellCount, threads, trial, flags);
  if (!driver.Build(q)) return kernel.Cut(q, pacer, shown);

  const int64_t before = shown ? *shown : 0;
  if (pacer) {
    ParallelFor(
        threads, threads, [&](int32_t) { driver.Work(); },
        [&] {
          if (shown) *shown = before + driver.Committed();
          if (PumpPacer(pacer)) driver.Stop();
        });
  } else {
    ParallelFor(threads, threads, [&](int32_t) { driver.Work(); });
  }
  if (shown) *shown = before + driver.Committed();
  return driver.Answer();
}

struct CutLookAhead::Impl {
  Impl(const SubtreeKernel& kernel, int32_t n, int32_t cellCount, int32_t threads)
      : driver(kernel, n, cellCount, threads, nullptr, flags) {}
  CutFlags flags;
  CutDriver driver;
  WorkerThread workers;
};

CutLookAhead::CutLookAhead(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads) {
  if (threads <= 1 || !Splittable(q)) return;
  impl_ = std::make_unique<Impl>(kernel, q.n, q.cellCount, threads);
  if (!impl_->driver.Build(q)) {
    impl_.reset();
    return;
  }
  Impl* impl = impl_.get();
  impl_->workers = WorkerThread(
      [impl, threads] { ParallelFor(threads, threads, [impl](int32_t) { impl->driver.Work(); }); });
}

CutLookAhead::~CutLookAhead() {
  if (!impl_) return;
  impl_->driver.Stop();
  impl_->workers.Join();
}

bool CutLookAhead::Active() const { return impl_ != nullptr; }

bool CutLookAhead::Take(int32_t x, int32_t y, SearchAnswer& answer, int64_t* shown, Pacer* pacer) {
  return impl_ && impl_->driver.WaitTaken(x, y, answer, shown, pacer);
}

}  // namespace reversi
