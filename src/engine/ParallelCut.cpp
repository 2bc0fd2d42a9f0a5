#include "engine/ParallelCut.h"

#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/Workers.h"

namespace reversi {
namespace {

// An invocation is split over the threads when it has at least this much
// depth left; below that its replies are too small to be worth handing out.
constexpr int32_t kMinSplitDepth = 5;

bool Better(char colour, int32_t value, int32_t than) {
  return colour == kBlack ? value > than : value < than;
}

bool Stops(char colour, int32_t value, int32_t cutBound) {
  return colour == kBlack ? value < cutBound : value > cutBound;
}

int32_t StartBest(char colour) { return colour == kBlack ? -kStartBest : kStartBest; }

// One search of a reply, with the childBound it was given and the range of
// childBounds for which its answer holds.
struct Result {
  int32_t guess;
  int32_t value;
  bool eligible;  // the reply chose a move
  int64_t leaves;
  int32_t lo;
  int32_t hi;
  bool Holds(int32_t bound) const { return lo <= bound && bound <= hi; }
};

struct Task;

struct Move {
  int32_t x;
  int32_t y;
  std::array<char, kBoardBytes> board;  // the position after the move
  std::vector<Result> results;
  std::vector<Task*> inFlight;  // queued or running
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

class CutDriver {
 public:
  CutDriver(const SubtreeKernel& kernel, int32_t n, int32_t cellCount, CutTrial* trial)
      : kernel_(kernel), n_(n), cellCount_(cellCount), trial_(trial) {}

  // Lays out the line of first moves from the position; false when there
  // is nothing to split.
  bool Build(const char* board, int32_t depth, char colour, int32_t cutBound, int32_t childBound) {
    std::array<char, kBoardBytes> position;
    std::memcpy(position.data(), board, kBoardBytes);
    for (;;) {
      Node node;
      node.depth = depth;
      node.colour = colour;
      node.cutBound = cutBound;
      node.childBound = childBound;
      node.best = StartBest(colour);
      for (int32_t x = 0; x < n_; ++x) {
        for (int32_t y = 0; y < n_; ++y) {
          if (!CanPlace(position.data(), n_, colour, x, y)) continue;
          Move m;
          m.x = x;
          m.y = y;
          m.board = position;
          PlaceStone(m.board.data(), n_, colour, x, y);
          if (GameResult(m.board.data(), n_) != kGameOn) {
            // A move that fills the board is a leaf at any depth.
            int32_t cellScore[kBoardBytes];
            const int32_t v = Evaluate(m.board.data(), n_, cellCount_, cellScore);
            m.results.push_back({node.best, v, true, 1, INT32_MIN, INT32_MAX});
          }
          node.moves.push_back(std::move(m));
        }
      }
      const bool deeper = !node.moves.empty() && node.moves[0].results.empty() && depth - 1 >= kMinSplitDepth;
      if (nodes_.empty() && node.moves.size() < 2 && !deeper) return false;
      const int32_t nextCut = node.childBound;
      const int32_t nextChild = node.best;
      std::array<char, kBoardBytes> after = deeper ? node.moves[0].board : position;
      nodes_.push_back(std::move(node));
      if (!deeper) break;
      position = after;
      --depth;
      colour = Opponent(colour);
      cutBound = nextCut;
      childBound = nextChild;
    }
    last_ = static_cast<int32_t>(nodes_.size()) - 1;
    std::lock_guard<std::mutex> lock(mutex_);
    Advance();
    return true;
  }

  // The body of every worker thread.
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return finished_ || Stopped() || !queue_.empty(); });
      if (finished_ || Stopped()) return;
      Task* task = Pick();
      if (!task) continue;
      task->running = true;
      const Node& node = nodes_[task->level];
      const Move& move = node.moves[task->move];
      lock.unlock();

      TaskHost host(stop_, task->cancel);
      Pacer pacer(&host);
      int64_t leaves = 0;
      int32_t x = -1, y = -1, lo = 0, hi = 0;
      const int32_t value =
          kernel_.CutInterval(move.board.data(), n_, cellCount_, node.depth - 1, Opponent(node.colour), x, y,
                              node.childBound, task->guess, leaves, lo, hi, &pacer);

      lock.lock();
      Move& owner = nodes_[task->level].moves[task->move];
      const bool wanted = !task->cancel.load() && !Stopped() && !pacer.stopped();
      const int32_t guess = task->guess;
      Drop(task);
      if (wanted) {
        owner.results.push_back({guess, value, x != -1, leaves, lo, hi});
        Advance();
      }
      wake_.notify_all();
    }
  }

  // Stops every worker at once (the program is closing).
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
    CancelAll();
    wake_.notify_all();
  }

  int64_t Committed() const { return committed_.load(std::memory_order_relaxed); }

  int32_t Answer(int32_t& bestX, int32_t& bestY) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Node& root = nodes_[0];
    bestX = root.chosen < 0 ? -1 : root.moves[root.chosen].x;
    bestY = root.chosen < 0 ? -1 : root.moves[root.chosen].y;
    return root.best;
  }

  ~CutDriver() {
    for (Task* t : queue_) delete t;
  }

 private:
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

  void CancelAll() {
    for (Node& node : nodes_)
      for (Move& m : node.moves)
        for (Task* t : m.inFlight) t->cancel.store(true);
  }

  // Takes every move that can be taken, bottom-up, and plans the searches
  // ahead. Under the lock.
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

  void Take(int32_t level) {
    Node& node = nodes_[level];
    while (node.next < static_cast<int32_t>(node.moves.size())) {
      const int32_t j = node.next;
      int32_t value;
      bool eligible;
      if (j == 0 && level < last_) {
        const Node& below = nodes_[level + 1];
        if (!below.done) return;
        value = below.best;
        eligible = below.chosen != -1;
      } else {
        const Result* r = Find(node.moves[j], node.best);
        if (!r) {
          const bool again = !node.moves[j].results.empty();
          if (Ensure(level, j, node.best) && again && trial_) ++trial_->searchedAgain;
          return;
        }
        value = r->value;
        eligible = r->eligible;
        if (trial_ && r->guess != node.best) ++trial_->takenAhead;
        committed_.fetch_add(r->leaves, std::memory_order_relaxed);
      }
      if (eligible && Better(node.colour, value, node.best)) {
        node.best = value;
        node.chosen = j;
      }
      // Searches of the move with other bounds are of no more use.
      for (Task* t : node.moves[j].inFlight) t->cancel.store(true);
      ++node.next;
      if (Stops(node.colour, value, node.cutBound)) {
        for (Move& m : node.moves)
          for (Task* t : m.inFlight) t->cancel.store(true);
        break;
      }
    }
    node.done = true;
  }

  // Forgets a task that is off the queue.
  void Drop(Task* task) {
    std::vector<Task*>& inFlight = nodes_[task->level].moves[task->move].inFlight;
    for (size_t i = 0; i < inFlight.size(); ++i) {
      if (inFlight[i] == task) {
        inFlight.erase(inFlight.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    delete task;
  }

  static const Result* Find(const Move& m, int32_t bound) {
    for (const Result& r : m.results)
      if (r.Holds(bound)) return &r;
    return nullptr;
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
    queue_.push_back(t);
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
        value = r->value;
        eligible = r->eligible;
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

  // The next piece of work: the one that the moves taken wait for, deepest
  // level first, then the others by level, deepest first, and scan order.
  Task* Pick() {
    // Work that is no longer wanted is dropped here.
    for (size_t i = 0; i < queue_.size();) {
      if (queue_[i]->cancel.load()) {
        Drop(queue_[i]);
        queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (queue_.empty()) return nullptr;
    size_t pick = 0;
    auto rank = [&](const Task* t) {
      const Node& node = nodes_[t->level];
      const bool waitedFor = node.next == t->move && node.best == t->guess;
      return std::array<int64_t, 3>{waitedFor ? 0 : 1, -t->level, t->move};
    };
    for (size_t i = 1; i < queue_.size(); ++i)
      if (rank(queue_[i]) < rank(queue_[pick])) pick = i;
    Task* t = queue_[pick];
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(pick));
    return t;
  }

  const SubtreeKernel& kernel_;
  const int32_t n_;
  const int32_t cellCount_;
  std::vector<Node> nodes_;
  int32_t last_ = 0;
  std::vector<Task*> queue_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> committed_{0};
  CutTrial* const trial_;
};

// Gives the pacer one reading of the clock, so that its host gets its
// events run once the interval has passed.
bool PumpPacer(Pacer* pacer) {
  for (uint32_t i = 0; i < Pacer::kNodesPerClockRead; ++i)
    if (pacer->Tick()) return true;
  return pacer->stopped();
}

}  // namespace

int32_t ThreadedCut(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount,
                    int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int32_t cutBound,
                    int32_t childBound, int64_t& leaves, int32_t threads, Pacer* pacer) {
  return ThreadedCut(kernel, board, n, cellCount, depth, colour, bestX, bestY, cutBound, childBound, leaves,
                     threads, pacer, nullptr);
}

int32_t ThreadedCut(const SubtreeKernel& kernel, const char* board, int32_t n, int32_t cellCount,
                    int32_t depth, char colour, int32_t& bestX, int32_t& bestY, int32_t cutBound,
                    int32_t childBound, int64_t& leaves, int32_t threads, Pacer* pacer, CutTrial* trial) {
  const bool splits = threads > 1 && depth >= kMinSplitDepth && (colour == kBlack || colour == kWhite) &&
                      !(pacer && pacer->stopped());
  CutDriver driver(kernel, n, cellCount, trial);
  if (!splits || !driver.Build(board, depth, colour, cutBound, childBound))
    return kernel.Cut(board, n, cellCount, depth, colour, bestX, bestY, cutBound, childBound, leaves, pacer);

  const int64_t before = leaves;
  if (pacer) {
    ParallelFor(
        threads, threads, [&](int32_t) { driver.Work(); },
        [&] {
          leaves = before + driver.Committed();
          if (PumpPacer(pacer)) driver.Stop();
        });
  } else {
    ParallelFor(threads, threads, [&](int32_t) { driver.Work(); });
  }
  leaves = before + driver.Committed();
  return driver.Answer(bestX, bestY);
}

}  // namespace reversi
