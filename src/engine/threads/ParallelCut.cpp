#include "engine/threads/ParallelCut.h"

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/threads/Workers.h"

namespace reversi {
namespace {

// An invocation is split over the threads when it has at least this much
// depth left; below that its replies are too small to be worth handing out.
constexpr int32_t kMinSplitDepth = 5;

// One search of a reply, with the childBound it was given (guess); the
// answer's range is that of the childBounds for which it holds.
struct Result {
  int32_t guess;
  SearchAnswer answer;
  bool eligible() const { return answer.x != -1; }
  bool Holds(int32_t bound) const { return answer.lo <= bound && bound <= answer.hi; }
};

struct Task;

struct Move {
  int32_t x;
  int32_t y;
  std::array<char, kBoardBytes> board;  // the position after the move
  std::vector<Result> results;
  std::vector<Task*> inFlight;  // queued or running
  // Once the move is taken: its answer, and at the first level the leaves
  // of its whole subtree.
  bool taken = false;
  SearchAnswer answer{};
};

struct Task {
  int32_t level;
  int32_t move;
  int32_t guess;  // the childBound the reply is searched with
  bool running = false;
  std::atomic<bool> cancel{false};
};

// One invocation on the line of first moves. Its first move's reply is the
// next level's invocation, except at the last level.
struct Node {
  int32_t depth;
  char colour;
  int32_t cutBound;
  int32_t childBound;
  std::vector<Move> moves;
  // Taken so far, in scan order.
  int32_t next = 0;
  int32_t best;
  int32_t chosen = -1;
  bool done = false;
  int64_t takenLeaves = 0;  // the count when the last move was taken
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
  TaskHost(const std::atomic<bool>& stop, const std::atomic<bool>& cancel) : stop_(stop), cancel_(cancel) {}
  void Progress(int32_t, int32_t) override {}
  void TraceDraw() override {}
  void ShowCells(int32_t, const int32_t*) override {}
  void ShowMoveScores(const MoveScoreMark*, int32_t) override {}
  void Pause() override {}
  void Pump() override {}
  bool Stopped() override {
    return stop_.load(std::memory_order_relaxed) || cancel_.load(std::memory_order_relaxed);
  }

 private:
  const std::atomic<bool>& stop_;
  const std::atomic<bool>& cancel_;
};

// The moves of the position at one level of the line, with bounds and side:
// a move that ends the game has its answer (a leaf) at once.
Node LevelAt(const std::array<char, kBoardBytes>& position, int32_t n, int32_t cellCount, int32_t depth,
             char colour, int32_t cutBound, int32_t childBound) {
  Node node;
  node.depth = depth;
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
        // A move that fills the board is a leaf at any depth.
        int32_t cellScore[kBoardBytes];
        const int32_t v = Evaluate(m.board.data(), n, cellCount, cellScore);
        // A leaf: always eligible, whatever the bounds.
        m.results.push_back({node.best, {v, 0, 0, 1, INT32_MIN, INT32_MAX}});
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
  int32_t depth = q.depth;
  char colour = q.colour;
  int32_t cutBound = q.cutBound;
  int32_t childBound = q.childBound;
  for (;;) {
    Node node = LevelAt(position, q.n, q.cellCount, depth, colour, cutBound, childBound);
    const bool deeper = !node.moves.empty() && node.moves[0].results.empty() && depth - 1 >= kMinSplitDepth;
    if (nodes.empty() && node.moves.size() < 2 && !deeper) return false;
    const int32_t nextCut = node.childBound;
    const int32_t nextChild = node.best;
    std::array<char, kBoardBytes> after = deeper ? node.moves[0].board : position;
    nodes.push_back(std::move(node));
    if (!deeper) return true;
    position = after;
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

// Whether a search of the move is queued or running and still wanted.
bool Searching(const Move& m) {
  for (const Task* t : m.inFlight)
    if (!t->cancel.load()) return true;
  return false;
}

// The move's answer that holds for the bound, or nullptr.
const Result* Find(const Move& m, int32_t bound) {
  for (const Result& r : m.results)
    if (r.Holds(bound)) return &r;
  return nullptr;
}

void CancelSearches(Move& m) {
  for (Task* t : m.inFlight) t->cancel.store(true);
}

void CancelSearches(Node& node) {
  for (Move& m : node.moves) CancelSearches(m);
}

// Forgets a task that is off the queue.
void Drop(std::vector<Node>& nodes, Task* task) {
  std::vector<Task*>& inFlight = nodes[task->level].moves[task->move].inFlight;
  for (size_t i = 0; i < inFlight.size(); ++i) {
    if (inFlight[i] == task) {
      inFlight.erase(inFlight.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  delete task;
}

// The searches waiting for a worker.
class TaskQueue {
 public:
  ~TaskQueue() {
    for (Task* t : tasks_) delete t;
  }
  bool empty() const { return tasks_.empty(); }
  void Push(Task* t) { tasks_.push_back(t); }

  // The next piece of work: the one that the moves taken wait for, deepest
  // level first, then the others by level, deepest first, and scan order.
  // Work that is no longer wanted is dropped here.
  Task* Pick(std::vector<Node>& nodes) {
    for (size_t i = 0; i < tasks_.size();) {
      if (tasks_[i]->cancel.load()) {
        Drop(nodes, tasks_[i]);
        tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (tasks_.empty()) return nullptr;
    size_t pick = 0;
    auto rank = [&](const Task* t) {
      const Node& node = nodes[t->level];
      const bool waitedFor = node.next == t->move && node.best == t->guess;
      return std::array<int64_t, 3>{waitedFor ? 0 : 1, -t->level, t->move};
    };
    for (size_t i = 1; i < tasks_.size(); ++i)
      if (rank(tasks_[i]) < rank(tasks_[pick])) pick = i;
    Task* t = tasks_[pick];
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(pick));
    return t;
  }

 private:
  std::vector<Task*> tasks_;
};

// The line of first moves and what is known of it: the moves taken in scan
// order, level by level from the bottom, and the searches ahead planned for
// the moves not taken yet. Used under the driver's lock, but for the count
// of leaves taken, which the waiting thread reads as it goes.
class CutLine {
 public:
  explicit CutLine(CutTrial* trial) : trial_(trial) {}

  // Lays the line out (LayOutFirstMoves) and takes and plans what it can;
  // false when there is nothing to split.
  bool LayOut(const SubtreeQuestion& q) {
    if (!LayOutFirstMoves(q, nodes_)) return false;
    last_ = static_cast<int32_t>(nodes_.size()) - 1;
    Advance();
    return true;
  }

  std::vector<Node>& nodes() { return nodes_; }
  TaskQueue& queue() { return queue_; }
  bool finished() const { return finished_; }
  int64_t Committed() const { return committed_.load(std::memory_order_relaxed); }

  void CancelAll() {
    for (Node& node : nodes_) CancelSearches(node);
  }

  // Takes every move that can be taken, bottom-up, and plans the searches
  // ahead.
  void Advance() {
    for (int32_t level = last_; level >= 0; --level) {
      Node& node = nodes_[level];
      if (!node.done) Take(level);
      if (!node.done) Plan(level);
    }
    if (nodes_[0].done && !finished_) {
      finished_ = true;
      CancelAll();
    }
  }

 private:
  void Take(int32_t level) {
    Node& node = nodes_[level];
    while (node.next < static_cast<int32_t>(node.moves.size())) {
      const int32_t j = node.next;
      Move& move = node.moves[j];
      if (j == 0 && level < last_) {
        const Node& below = nodes_[level + 1];
        if (!below.done) return;
        move.answer = AnswerOf(below, 0);
      } else {
        const Result* r = Find(move, node.best);
        if (!r && trial_ && trial_->awaitAhead && Searching(move)) return;
        if (!r) {
          const bool again = !move.results.empty();
          if (Ensure(level, j, node.best) && again && trial_) ++trial_->searchedAgain;
          return;
        }
        move.answer = r->answer;
        if (trial_ && r->guess != node.best) ++trial_->takenAhead;
        committed_.fetch_add(r->answer.leaves, std::memory_order_relaxed);
      }
      // Everything counted since the level's last move was taken belongs to
      // this move; at the first level that is its whole subtree.
      const int64_t committed = committed_.load(std::memory_order_relaxed);
      move.answer.leaves = committed - node.takenLeaves;
      node.takenLeaves = committed;
      move.taken = true;
      const int32_t value = move.answer.value;
      if (move.answer.x != -1 && Better(node.colour, value, node.best)) {
        node.best = value;
        node.chosen = j;
      }
      // Searches of the move with other bounds are of no more use.
      CancelSearches(move);
      ++node.next;
      if (Stops(node.colour, value, node.cutBound)) {
        CancelSearches(node);
        break;
      }
    }
    node.done = true;
  }

  // Makes sure that move j of the level is being searched with this guess,
  // or has an answer that holds for it; true when that takes a search that
  // was not under way.
  bool Ensure(int32_t level, int32_t j, int32_t guess) {
    Move& m = nodes_[level].moves[j];
    if (Find(m, guess)) return false;
    for (Task* t : m.inFlight)
      if (t->guess == guess && !t->cancel.load()) return false;
    for (Task* t : m.inFlight) {
      if (!t->running && !t->cancel.load()) {
        t->guess = guess;
        return true;
      }
    }
    Task* t = new Task;
    t->level = level;
    t->move = j;
    t->guess = guess;
    m.inFlight.push_back(t);
    queue_.Push(t);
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
    for (int32_t j = node.next; j < count; ++j) {
      if (j > node.next) Ensure(level, j, trial_ ? best + trial_->skew : best);
      // What move j is expected to score.
      int32_t value;
      bool eligible;
      if (j == 0 && level < last_) {
        const Node& below = nodes_[level + 1];
        if (!below.expected) return;
        value = below.expectedBest;
        eligible = below.expectedChose;
      } else {
        const Move& m = node.moves[j];
        const Result* r = Find(m, best);
        if (!r && !m.results.empty()) r = &m.results.back();
        // Not searched yet: expected not to change the best.
        if (!r) continue;
        value = r->answer.value;
        eligible = r->eligible();
      }
      if (eligible && Better(node.colour, value, best)) {
        best = value;
        chose = true;
      }
      if (Stops(node.colour, value, node.cutBound)) break;
    }
    node.expected = true;
    node.expectedBest = best;
    node.expectedChose = chose;
  }

  std::vector<Node> nodes_;
  int32_t last_ = 0;
  TaskQueue queue_;
  bool finished_ = false;
  std::atomic<int64_t> committed_{0};
  CutTrial* const trial_;
};

// The threads around the line: the workers search what the line plans, the
// calling thread waits for the first level's moves to be taken.
class CutDriver {
 public:
  CutDriver(const SubtreeKernel& kernel, int32_t n, int32_t cellCount, CutTrial* trial)
      : kernel_(kernel), n_(n), cellCount_(cellCount), line_(trial) {}

  // Lays out the line of first moves from the position; false when there
  // is nothing to split.
  bool Build(const SubtreeQuestion& q) {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.LayOut(q);
  }

  // The body of every worker thread.
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<Node>& nodes = line_.nodes();
    for (;;) {
      wake_.wait(lock, [&] { return line_.finished() || Stopped() || !line_.queue().empty(); });
      if (line_.finished() || Stopped()) return;
      Task* task = line_.queue().Pick(nodes);
      if (!task) continue;
      task->running = true;
      const Node& node = nodes[task->level];
      const Move& move = node.moves[task->move];
      lock.unlock();

      TaskHost host(stop_, task->cancel);
      Pacer pacer(&host);
      const SubtreeQuestion q{
          move.board.data(), n_,         cellCount_, node.depth - 1, Opponent(node.colour),
          node.childBound,   task->guess};
      const SearchAnswer answer = kernel_.CutInterval(q, &pacer, nullptr);

      lock.lock();
      Move& owner = nodes[task->level].moves[task->move];
      const bool wanted = !task->cancel.load() && !Stopped() && !pacer.stopped();
      const int32_t guess = task->guess;
      Drop(nodes, task);
      if (wanted) {
        owner.results.push_back({guess, answer});
        line_.Advance();
      }
      wake_.notify_all();
    }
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

  // The answer of the first level, once it is done.
  SearchAnswer Answer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return AnswerOf(line_.nodes()[0], line_.Committed());
  }

 private:
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

  void StopLocked() {
    stop_.store(true);
    line_.CancelAll();
    wake_.notify_all();
  }

  const SubtreeKernel& kernel_;
  const int32_t n_;
  const int32_t cellCount_;
  CutLine line_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
};
}  // namespace

SearchAnswer ThreadedCut(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads, Pacer* pacer,
                         int64_t* shown, CutTrial* trial) {
  const bool splits = threads > 1 && q.depth >= kMinSplitDepth &&
                      (q.colour == kBlack || q.colour == kWhite) && !(pacer && pacer->stopped());
  CutDriver driver(kernel, q.n, q.cellCount, trial);
  if (!splits || !driver.Build(q)) return kernel.Cut(q, pacer, shown);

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
  Impl(const SubtreeKernel& kernel, int32_t n, int32_t cellCount) : driver(kernel, n, cellCount, nullptr) {}
  CutDriver driver;
  WorkerThread workers;
};

CutLookAhead::CutLookAhead(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads) {
  if (threads <= 1 || q.depth < kMinSplitDepth || (q.colour != kBlack && q.colour != kWhite)) return;
  impl_ = std::make_unique<Impl>(kernel, q.n, q.cellCount);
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
