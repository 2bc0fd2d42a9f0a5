// The full search over threads (the engine's kept threads, through
// ParallelFor).
//
// The leaf count is a plain sum over subtrees: the top plies are expanded
// here on the 400-byte board, by the rules, until there are enough subtrees
// for an even load (or five plies), and each subtree is counted by the
// kernel on whichever thread is free, in scan order.
//
// The value: each top-level move is searched on its own thread with the
// window (B - 1, +inf) for black ((-inf, B + 1) for white), B the best
// exact value of a move finished so far (none yet: the whole window).
// Every B is the value of some eligible move, so it is at most the best
// value V. A move whose value lies outside its window, below B (above it
// for white), is then worse than another eligible move and is never the
// choice; the others, among them every move of value V, come back exact.
// The choice is the first exact move of the best value in scan order, as
// the full search chooses it. A reply that chooses no move comes back as
// the reply's starting best whatever the window, so eligibility is kept.
//
// The count and the value go on side by side, in one pass over the
// threads: a top-level move's value takes longer than any one subtree's
// count, and with the value after the count most threads would wait for
// the last of the few top-level moves.
#include "engine/threads/ParallelFull.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "engine/LargeMemory.h"
#include "engine/threads/Workers.h"

namespace reversi {
namespace {

struct Subtree {
  std::array<char, kBoardBytes> board;
  int32_t depth;
  char colour;
  int32_t x = -1;  // the move that made it from the subtree above
  int32_t y = -1;
};

// The board's area holds only stones and empty cells, and colour is a
// stone: the only boards the expansion here handles.
bool Plain(const char* board, int32_t n, char colour) {
  if (colour != kBlack && colour != kWhite) return false;
  for (int32_t x = 0; x < n; ++x)
    for (int32_t y = 0; y < n; ++y) {
      const char c = board[CellIndex(x, y)];
      if (c != kBlack && c != kWhite && c != kEmpty) return false;
    }
  return true;
}

int32_t Stones(const char* board, int32_t n) {
  int32_t stones = 0;
  for (int32_t x = 0; x < n; ++x)
    for (int32_t y = 0; y < n; ++y) stones += board[CellIndex(x, y)] != kEmpty;
  return stones;
}

// Every move of the subtree is a leaf: no depth left, or each move fills
// the board.
bool AllLeaves(const Subtree& s, int32_t n) { return s.depth <= 0 || Stones(s.board.data(), n) + 1 == n * n; }

// One ply more of every subtree, in order: every move's subtree. Unless
// all, only of the subtrees that have moves below their first ply, the
// others kept as they are, and the moves that fill the board are leaves
// that go to direct.
std::vector<Subtree> Expand(const std::vector<Subtree>& level, int32_t n, int64_t& direct, bool all = false) {
  std::vector<Subtree> next;
  for (const Subtree& s : level) {
    if (!all && (AllLeaves(s, n) || s.depth < 3)) {
      next.push_back(s);
      continue;
    }
    for (int32_t x = 0; x < n; ++x)
      for (int32_t y = 0; y < n; ++y) {
        if (!CanPlace(s.board.data(), n, s.colour, x, y)) continue;
        Subtree child = s;
        PlaceStone(child.board.data(), n, s.colour, x, y);
        child.depth = s.depth - 1;
        child.colour = Opponent(s.colour);
        child.x = x;
        child.y = y;
        if (all || GameResult(child.board.data(), n) == kGameOn)
          next.push_back(child);
        else
          ++direct;
      }
  }
  return next;
}

void ForEach(int32_t threads, int32_t count, const std::function<void(int32_t)>& body, Pacer* pacer,
             SharedSearch& shared, const std::function<void()>& progress) {
  if (!pacer) {
    ParallelFor(threads, count, body);
    return;
  }
  ParallelFor(threads, count, body, [&] {
    progress();
    if (PumpPacer(pacer)) shared.stop.store(true, std::memory_order_relaxed);
  });
}

struct MoveAnswer {
  int32_t value = 0;
  bool exact = false;
};

// The count table of the threaded searches, made at the first and kept:
// its entries name their search, so searches never mix.
constexpr size_t kSharedTableWords = (size_t{16} << 20) / 8;

std::atomic<uint64_t>* SharedCountMemory() {
  static_assert(
      sizeof(std::atomic<uint64_t>) == sizeof(uint64_t) && std::atomic<uint64_t>::is_always_lock_free,
      "the table's words are plain words");
  static LargeWords* const memory = new LargeWords(kSharedTableWords);
  return reinterpret_cast<std::atomic<uint64_t>*>(memory->data());
}

// The subtrees whose counts sum to the leaf count: the top plies expanded
// until there are enough for an even load over the threads (or five
// plies); direct counts the leaves met on the way.
std::vector<Subtree> CountedSubtrees(const Subtree& root, int32_t n, int32_t threads, int64_t& direct) {
  std::vector<Subtree> subtrees{root};
  const size_t enough = static_cast<size_t>(threads) * 64;
  for (int ply = 0; ply < 5 && subtrees.size() < enough; ++ply) {
    std::vector<Subtree> next = Expand(subtrees, n, direct);
    if (next.size() == subtrees.size()) break;
    subtrees.swap(next);
  }
  return subtrees;
}

}  // namespace

uint32_t NewSearchNumber() {
  static std::atomic<uint32_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

SearchAnswer ThreadedFull(const SubtreeKernel& kernel, const SubtreeQuestion& q, int32_t threads,
                          Pacer* pacer, int64_t* shown) {
  if (threads <= 1 || !Plain(q.board, q.n, q.colour)) return kernel.Full(q, pacer, shown);
  const int32_t n = q.n;
  const char colour = q.colour;
  const int32_t start = StartBest(colour);
  SharedSearch shared;
  shared.search = NewSearchNumber();
  shared.tableWords = TableBytesFor(kSharedTableWords * 8, q.depth, n > 8) / 8;
  shared.table = SharedCountMemory();

  // The count.
  Subtree root;
  std::copy(q.board, q.board + kBoardBytes, root.board.begin());
  root.depth = q.depth;
  root.colour = colour;
  int64_t direct = 0;
  const std::vector<Subtree> subtrees = CountedSubtrees(root, n, threads, direct);
  const int64_t base = (shown ? *shown : 0) + direct;

  // The value's tasks, one per top-level move (none when every move is a
  // leaf: the value then comes at once, below).
  const bool leafMoves = AllLeaves(root, n);
  int64_t none = 0;
  const std::vector<Subtree> children = leafMoves ? std::vector<Subtree>{} : Expand({root}, n, none, true);
  std::vector<MoveAnswer> answers(children.size());
  const bool black = colour == kBlack;
  const int32_t replyStart = -start;
  std::atomic<int32_t> found{start};  // the best exact value so far
  const auto value = [&](size_t i) {
    const Subtree& s = children[i];
    const int32_t b = found.load();
    const int32_t alpha = black && b != start ? b - 1 : -kWindowTop;
    const int32_t beta = !black && b != start ? b + 1 : kWindowTop;
    const SubtreeQuestion child{s.board.data(), n, q.cellCount, s.depth, s.colour};
    const int32_t v = kernel.FullWindow(child, alpha, beta, nullptr, &shared);
    if (shared.stop.load(std::memory_order_relaxed) || v == replyStart || v <= alpha || v >= beta) return;
    MoveAnswer& a = answers[i];
    a.value = v;
    a.exact = true;
    int32_t seen = found.load();
    while ((seen == start || Better(colour, v, seen)) && !found.compare_exchange_weak(seen, v)) {
    }
  };
  const auto count = [&](size_t i) {
    const Subtree& s = subtrees[i];
    kernel.FullCount({s.board.data(), n, q.cellCount, s.depth, s.colour}, nullptr, &shared, nullptr);
  };

  // Both in one pass over the threads, the value first: its tasks are few
  // and each takes long, and the many counts fill in around them. The
  // value keeps at least one thread free for the count, which the window
  // shows as it goes: its tasks are lanes, lane j taking the top-level
  // moves j, j + lanes, ... in turn.
  const size_t lanes = std::min(children.size(), static_cast<size_t>(threads - 1));
  const size_t tasks = lanes + subtrees.size();
  int64_t unshown = 0;
  int64_t& leaves = shown ? *shown : unshown;
  ForEach(
      threads, static_cast<int32_t>(tasks),
      [&](int32_t task) {
        const size_t i = static_cast<size_t>(task);
        if (i >= lanes) {
          if (!shared.stop.load(std::memory_order_relaxed)) count(i - lanes);
          return;
        }
        for (size_t move = i; move < children.size(); move += lanes)
          if (!shared.stop.load(std::memory_order_relaxed)) value(move);
      },
      pacer, shared, [&] { leaves = base + shared.leaves.load(std::memory_order_relaxed); });
  leaves = base + shared.leaves.load();
  SearchAnswer answer;
  answer.leaves = leaves - base + direct;
  answer.value = start;
  if (shared.stop.load()) return answer;
  if (leafMoves) {
    const SearchAnswer a = kernel.FullValue(q, pacer, nullptr);
    answer.value = a.value;
    answer.x = a.x;
    answer.y = a.y;
    return answer;
  }
  for (size_t i = 0; i < answers.size(); ++i)
    if (answers[i].exact && Better(colour, answers[i].value, answer.value)) {
      answer.value = answers[i].value;
      answer.x = children[i].x;
      answer.y = children[i].y;
    }
  return answer;
}

}  // namespace reversi
