// The full search's answer without evaluating every leaf.
//
// The leaf count of the full search depends only on the shape of the tree:
// which moves are legal and which fill the board. count(p, d) is the sum
// over the legal moves m of p of count(child, d - 1) when d > 0 and the
// child is not full, else 1; a position with no legal move adds nothing. At
// a position whose every move is a leaf the count is the size of the move
// set, so the last ply is counted in bulk: no flips, no evaluation.
//
// The value and the choice come from an alpha-beta search. Whether a node
// chooses a move depends on the shape of the tree alone (it has a leaf move,
// or a move whose reply chooses one), a node that chooses nothing returns
// its starting best (-99999 for black, +99999 for white), and the value of
// a node that chooses is within +-2280. So a fail-soft alpha-beta search in
// which a reply's starting best means "not eligible, skip" gives every
// value the full search gives whenever it lies inside the window. The top
// level searches its first eligible move with the whole window and every
// later one with a null window around the best so far, searched again only
// when it beats that best, which keeps the first strictly best move in scan
// order.
//
// Both searches keep a table of positions per thread (up to 16 MB each,
// of which a search uses a part that grows with its depth), keyed on the
// whole position (both colours' stones), the side to move and the depth
// left.
// Entries of a stopped search are never stored, so whatever a table holds
// is an answer of the tree below its key, valid for every later search of
// the same board size and cell count; still, each search uses only its own
// entries, so that its time does not depend on the searches before it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/LargeMemory.h"
#include "engine/kernel/FastSearch.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

struct ShortcutRun {
  int64_t leaves = 0;
  int64_t* leavesOut = nullptr;  // kept current before every pacer tick
  Pacer* pacer = nullptr;
  SharedSearch* shared = nullptr;  // other threads' stop, and the count so far
  int64_t published = 0;           // of leaves, added to shared->leaves
  uint32_t countdown = kNodesPerPublish;
  uint32_t search = 0;  // entries of other searches are not used
  int32_t cellCount = 0;
  bool stopped = false;
  static constexpr uint32_t kNodesPerPublish = 4096;
};

// Adds the leaves counted since the last time to the shared count.
inline void Publish(ShortcutRun& run) {
  if (!run.shared || run.leaves == run.published) return;
  run.shared->leaves.fetch_add(run.leaves - run.published, std::memory_order_relaxed);
  run.published = run.leaves;
}

// Once per inner node; false when the search must unwind.
REVERSI_HOT bool Going(ShortcutRun& run) {
  if (run.pacer) {
    if (run.leavesOut) *run.leavesOut = run.leaves;
    if (run.pacer->TickStopped()) run.stopped = true;
  }
  if (run.shared) {
    if (run.shared->stop.load(std::memory_order_relaxed)) run.stopped = true;
    if (--run.countdown == 0) {
      run.countdown = ShortcutRun::kNodesPerPublish;
      Publish(run);
    }
  }
  return !run.stopped;
}

// The stones of a position as words, for the tables' hash.
template <class Bits>
REVERSI_HOT uint64_t HashOf(const Bits& mine, const Bits& theirs, uint32_t tag) {
  static_assert(std::is_trivially_copyable<Bits>::value && sizeof(Bits) % 8 == 0, "plain words");
  constexpr size_t kWords = sizeof(Bits) / 8;
  uint64_t w[2 * kWords];
  std::memcpy(w, &mine, sizeof(Bits));
  std::memcpy(w + kWords, &theirs, sizeof(Bits));
  uint64_t h = 0x9E3779B97F4A7C15ULL * (tag + 1);
  for (size_t i = 0; i < 2 * kWords; ++i) {
    h ^= w[i] + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ULL;
  }
  h ^= h >> 31;
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 29);
}

template <class Bits>
REVERSI_HOT bool SameBits(const Bits& a, const Bits& b) {
  return std::memcmp(&a, &b, sizeof(Bits)) == 0;
}

// The depth left, the side to move and (in the top 24 bits) the search in
// one number, never 0 (an empty entry).
REVERSI_HOT uint32_t TagOf(int32_t depth, bool black, uint32_t search) {
  return (search << 8) | ((static_cast<uint32_t>(depth) << 1 | black) + 1);
}

// The memory of a table, used by one thread at a time; a search of another
// board size or cell count clears it first.
struct TableMemory {
  LargeWords words;
  const void* owner = nullptr;
  int32_t cellCount = 0;
  size_t usedWords = 0;  // the words that searches have used since the last clearing
};

enum class TableKind { kCount, kValue };

// The tables of threads that have ended, kept for the next threads: worker
// threads come and go with every search, their tables stay, so that no
// search pays for clearing megabytes and what the tables hold stays of use.
class TablePool {
 public:
  std::unique_ptr<TableMemory> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return std::make_unique<TableMemory>();
    std::unique_ptr<TableMemory> m = std::move(free_.back());
    free_.pop_back();
    return m;
  }
  void Give(std::unique_ptr<TableMemory> m) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(m));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TableMemory>> free_;
};

inline TablePool& TablesLeft(TableKind kind) {
  static TablePool pools[2];
  return pools[kind == TableKind::kCount ? 0 : 1];
}

// A thread's two tables, taken from the pool at its first search and given
// back when it ends.
struct ThreadTables {
  ThreadTables() {
    memory[0] = TablesLeft(TableKind::kCount).Take();
    memory[1] = TablesLeft(TableKind::kValue).Take();
  }
  ~ThreadTables() {
    TablesLeft(TableKind::kCount).Give(std::move(memory[0]));
    TablesLeft(TableKind::kValue).Give(std::move(memory[1]));
  }
  std::unique_ptr<TableMemory> memory[2];
};

inline TableMemory& ThreadTableMemory(TableKind kind) {
  thread_local ThreadTables tables;
  return *tables.memory[kind == TableKind::kCount ? 0 : 1];
}

// A table of buckets of two entries: the first keeps the deeper of the
// answers it was offered, the second the latest.
template <class G, class Entry>
class PositionTable {
 public:
  static constexpr size_t kBytes = size_t{16} << 20;
  static constexpr size_t kBuckets = [] {
    size_t b = 1;
    while (2 * b * 2 * sizeof(Entry) <= kBytes) b *= 2;
    return b;
  }();

  PositionTable(TableKind kind, int32_t cellCount, int32_t depth) {
    static const char owner = 0;
    TableMemory& m = ThreadTableMemory(kind);
    const size_t words = (kBuckets * 2 * sizeof(Entry) + 7) / 8;
    if (m.words.size() != words) {
      m.words = LargeWords(words);  // zero
      m.owner = &owner;
      m.cellCount = cellCount;
      m.usedWords = 0;
    }
    const size_t bytes = TableBytesFor(kBytes, depth, sizeof(typename G::Bits) > 8);
    mask_ = kBuckets - 1;
    while (mask_ && (mask_ + 1) * 2 * sizeof(Entry) > bytes) mask_ >>= 1;
    const size_t used = ((mask_ + 1) * 2 * sizeof(Entry) + 7) / 8;
    if (m.owner != &owner || m.cellCount != cellCount) {
      std::memset(m.words.data(), 0, m.usedWords * 8);
      m.owner = &owner;
      m.cellCount = cellCount;
      m.usedWords = 0;
    }
    if (used > m.usedWords) m.usedWords = used;
    entries_ = reinterpret_cast<Entry*>(m.words.data());
  }

  REVERSI_HOT Entry* Find(const typename G::Pos& p, uint32_t tag, uint64_t hash) const {
    Entry* bucket = entries_ + 2 * (hash & mask_);
    for (int i = 0; i < 2; ++i)
      if (bucket[i].tag == tag && SameBits(bucket[i].mine, G::Mine(p)) &&
          SameBits(bucket[i].theirs, G::Theirs(p)))
        return &bucket[i];
    return nullptr;
  }

  // The entry to overwrite for a new answer at this depth in the search
  // of tag.
  REVERSI_HOT Entry* Slot(uint64_t hash, int32_t depth, uint32_t tag) const {
    Entry* bucket = entries_ + 2 * (hash & mask_);
    return (bucket[0].tag >> 8) != (tag >> 8) || bucket[0].depth <= depth ? &bucket[0] : &bucket[1];
  }

 private:
  Entry* entries_ = nullptr;
  size_t mask_ = 0;
};

template <class G>
struct CountEntry {
  typename G::Bits mine;
  typename G::Bits theirs;
  int64_t count;
  uint32_t tag;
  int32_t depth;
};

// The count table of one thread.
template <class G>
class LocalCountTable {
 public:
  explicit LocalCountTable(int32_t cellCount, int32_t depth) : table_(TableKind::kCount, cellCount, depth) {}
  REVERSI_HOT bool Find(const typename G::Pos& p, uint32_t tag, uint64_t hash, int64_t& count) const {
    const CountEntry<G>* e = table_.Find(p, tag, hash);
    if (!e) return false;
    count = e->count;
    return true;
  }
  REVERSI_HOT void Store(const typename G::Pos& p, uint32_t tag, int32_t depth, uint64_t hash,
                         int64_t count) const {
    CountEntry<G>* e = table_.Slot(hash, depth, tag);
    e->mine = G::Mine(p);
    e->theirs = G::Theirs(p);
    e->count = count;
    e->tag = tag;
    e->depth = depth;
  }

 private:
  PositionTable<G, CountEntry<G>> table_;
};

// The count table that the threads of one search share, in memory that
// the caller gives (SharedSearch::table), with no lock. An entry is words:
// a check, the tag and depth, the count, then both colours' stones; each
// word is read and written whole, and the check is a hash of all the
// others, so that an entry that two threads wrote at once, partly one's and
// partly the other's, fails its check and is not used.
template <class G>
class SharedCountTable {
  static constexpr size_t kBitsWords = sizeof(typename G::Bits) / 8;
  static constexpr size_t kEntryWords = 3 + 2 * kBitsWords;

 public:
  SharedCountTable(std::atomic<uint64_t>* words, size_t wordCount)
      : words_(words), pairs_(wordCount / kEntryWords / 2) {}

  REVERSI_HOT bool Find(const typename G::Pos& p, uint32_t tag, uint64_t hash, int64_t& count) const {
    uint64_t mine[kBitsWords], theirs[kBitsWords];
    const typename G::Bits m = G::Mine(p), t = G::Theirs(p);
    std::memcpy(mine, &m, sizeof mine);
    std::memcpy(theirs, &t, sizeof theirs);
    for (int slot = 0; slot < 2; ++slot) {
      const std::atomic<uint64_t>* e = Entry(hash, slot);
      uint64_t w[kEntryWords];
      for (size_t i = 0; i < kEntryWords; ++i) w[i] = e[i].load(std::memory_order_relaxed);
      if (static_cast<uint32_t>(w[1]) != tag || w[0] != Check(w)) continue;
      if (std::memcmp(w + 3, mine, sizeof mine) != 0 ||
          std::memcmp(w + 3 + kBitsWords, theirs, sizeof theirs) != 0)
        continue;
      count = static_cast<int64_t>(w[2]);
      return true;
    }
    return false;
  }

  REVERSI_HOT void Store(const typename G::Pos& p, uint32_t tag, int32_t depth, uint64_t hash,
                         int64_t count) const {
    uint64_t w[kEntryWords];
    w[1] = static_cast<uint64_t>(static_cast<uint32_t>(depth)) << 32 | tag;
    w[2] = static_cast<uint64_t>(count);
    const typename G::Bits m = G::Mine(p), t = G::Theirs(p);
    std::memcpy(w + 3, &m, sizeof m);
    std::memcpy(w + 3 + kBitsWords, &t, sizeof t);
    w[0] = Check(w);
    // The first slot keeps the deeper answer of this search, the second
    // the latest.
    std::atomic<uint64_t>* first = Entry(hash, 0);
    const uint64_t held = first[1].load(std::memory_order_relaxed);
    const bool replaceFirst =
        (static_cast<uint32_t>(held) >> 8) != (tag >> 8) || static_cast<int32_t>(held >> 32) <= depth;
    std::atomic<uint64_t>* e = replaceFirst ? first : Entry(hash, 1);
    for (size_t i = 0; i < kEntryWords; ++i) e[i].store(w[i], std::memory_order_relaxed);
  }

 private:
  std::atomic<uint64_t>* Entry(uint64_t hash, int slot) const {
    return words_ + ((hash >> 8) % pairs_ * 2 + static_cast<size_t>(slot)) * kEntryWords;
  }
  static uint64_t Check(const uint64_t* w) {
    uint64_t h = 0x2545F4914F6CDD1DULL;
    for (size_t i = 1; i < kEntryWords; ++i) {
      h = (h ^ w[i]) * 0x9E3779B97F4A7C15ULL;
      h ^= h >> 32;
    }
    return h | 1;  // never the 0 of an empty entry
  }

  std::atomic<uint64_t>* words_;
  size_t pairs_;
};

// The moves of the position after the move at cell, counted.
template <class G>
REVERSI_HOT int64_t RepliesAfter(const typename G::Pos& p, int cell) {
  typename G::Pos child;
  G::Play(p, cell, child);
  return G::Count(G::Moves(child));
}

// Adds count(p, depth) to run.leaves, for a position with depth >= 1 that
// the next move does not fill.
template <class G, class Table>
void CountBelow(ShortcutRun& run, const Table& table, const typename G::Pos& p, int32_t depth, bool black) {
  const typename G::Bits moves = G::Moves(p);
  if (depth == 1) {
    int64_t count = 0;
    for (typename G::Cursor it(moves); it.More(); it.Advance()) count += RepliesAfter<G>(p, it.Cell());
    run.leaves += count;
    return;
  }
  if (!Going(run)) return;
  const uint32_t tag = TagOf(depth, black, run.search);
  const uint64_t hash = HashOf(G::Mine(p), G::Theirs(p), tag);
  int64_t known;
  if (table.Find(p, tag, hash, known)) {
    run.leaves += known;
    return;
  }
  const int64_t before = run.leaves;
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    typename G::Pos child;
    G::Play(p, it.Cell(), child);
    child.stones = p.stones + 1;
    if (AllLeaves<G>(child, depth - 1))
      run.leaves += G::Count(G::Moves(child));
    else
      CountBelow<G>(run, table, child, depth - 1, !black);
    if (run.stopped) return;
  }
  table.Store(p, tag, depth, hash, run.leaves - before);
}

// count(p, depth) added to run.leaves; in the table of the search's
// threads when there is one, else in this thread's.
template <class G>
void CountTree(ShortcutRun& run, const typename G::Pos& p, int32_t depth, bool black) {
  if (AllLeaves<G>(p, depth)) {
    run.leaves += G::Count(G::Moves(p));
    return;
  }
  if (run.shared && run.shared->table) {
    const SharedCountTable<G> table(run.shared->table, run.shared->tableWords);
    CountBelow<G>(run, table, p, depth, black);
    return;
  }
  const LocalCountTable<G> table(run.cellCount, depth);
  CountBelow<G>(run, table, p, depth, black);
}

template <class G>
struct ValueEntry {
  typename G::Bits mine;
  typename G::Bits theirs;
  int32_t lower;  // the value is at least this
  int32_t upper;  // and at most this
  uint32_t tag;
  int16_t depth;
  int16_t cell;  // the best move found, tried first next time, or -1
};

template <class G>
using ValueTable = PositionTable<G, ValueEntry<G>>;

// A node whose every move is a leaf: the value of its best move, or a
// bound once a move reaches beyond the window (black: at least beta,
// white: at most alpha). The first move of the best value is bestCell.
template <class G, bool kBlack>
REVERSI_HOT int32_t LeafValue(const ShortcutRun& run, const typename G::Pos& p, int32_t alpha, int32_t beta,
                              int& bestCell) {
  const typename G::Bits moves = G::Moves(p);
  int32_t best = kStart<kBlack>;
  int chosen = -1;
  if (p.stones + 1 == run.cellCount) {
    for (typename G::Cursor it(moves); it.More(); it.Advance()) {
      const int cell = it.Cell();
      const int32_t value = FullBoardValue<G, kBlack>(p, cell);
      if (Better<kBlack>(value, best)) {
        best = value;
        chosen = cell;
        if (kBlack ? best >= beta : best <= alpha) break;
      }
    }
    bestCell = chosen;
    return best;
  }
  // Short of a full board both sides take the largest gain.
  const int32_t enough = kBlack ? beta - p.value : p.value - alpha;
  int32_t bestGain = 0;
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    const int32_t gain = G::Gain(p, cell);
    if (gain > bestGain) {
      bestGain = gain;
      chosen = cell;
      if (gain >= enough) break;
    }
  }
  bestCell = chosen;
  if (chosen < 0) return best;
  return ValueAfter<kBlack>(p.value, bestGain);
}

// The full search's value of p, fail-soft within (alpha, beta): exact when
// it lies strictly inside; at most alpha when the value is at most alpha,
// at least beta when it is at least beta; the starting best, exactly, when
// the node chooses no move.
template <class G, bool kBlack>
int32_t BoundedValue(ShortcutRun& run, const ValueTable<G>& table, const typename G::Pos& p, int32_t depth,
                     int32_t alpha, int32_t beta) {
  int ignored;
  if (AllLeaves<G>(p, depth)) return LeafValue<G, kBlack>(run, p, alpha, beta, ignored);
  if (!Going(run)) return kStart<kBlack>;
  const uint32_t tag = TagOf(depth, kBlack, run.search);
  const uint64_t hash = HashOf(G::Mine(p), G::Theirs(p), tag);
  int first = -1;
  if (const ValueEntry<G>* e = table.Find(p, tag, hash)) {
    if (e->lower == e->upper) return e->lower;
    if (e->lower >= beta) return e->lower;
    if (e->upper <= alpha) return e->upper;
    if (e->lower > alpha) alpha = e->lower;
    if (e->upper < beta) beta = e->upper;
    first = e->cell;
  }
  const int32_t alpha0 = alpha, beta0 = beta;
  const typename G::Bits moves = G::Moves(p);
  int32_t best = kStart<kBlack>;
  int chosen = -1;
  constexpr int32_t kReplyStart = kStart<!kBlack>;
  const auto tryMove = [&](int cell) {
    typename G::Pos child;
    PlayChild<G, kBlack>(p, cell, child);
    const int32_t value = BoundedValue<G, !kBlack>(run, table, child, depth - 1, alpha, beta);
    if (run.stopped || value == kReplyStart) return false;
    if (Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
      if (kBlack ? best >= beta : best <= alpha) return true;
      if (kBlack)
        alpha = best > alpha ? best : alpha;
      else
        beta = best < beta ? best : beta;
    }
    return false;
  };
  bool cut = false;
  if (first >= 0) cut = tryMove(first);
  for (typename G::Cursor it(moves); !cut && !run.stopped && it.More(); it.Advance())
    if (it.Cell() != first) cut = tryMove(it.Cell());
  if (run.stopped) return best;
  ValueEntry<G>* e = table.Slot(hash, depth, tag);
  e->mine = G::Mine(p);
  e->theirs = G::Theirs(p);
  e->tag = tag;
  e->depth = static_cast<int16_t>(depth);
  e->cell = static_cast<int16_t>(chosen);
  if (chosen < 0) {
    e->lower = e->upper = best;  // no move chosen, whatever the window
  } else if (best <= alpha0) {
    e->lower = -kWindowTop;
    e->upper = best;
  } else if (best >= beta0) {
    e->lower = best;
    e->upper = kWindowTop;
  } else {
    e->lower = e->upper = best;
  }
  return best;
}

// The top level: the value and the first strictly best move in scan order,
// as the full search chooses them.
template <class G, bool kBlack>
int32_t RootValue(ShortcutRun& run, const typename G::Pos& p, int32_t depth, int& bestCell) {
  bestCell = -1;
  if (AllLeaves<G>(p, depth)) return LeafValue<G, kBlack>(run, p, -kWindowTop, kWindowTop, bestCell);
  const ValueTable<G> table(TableKind::kValue, run.cellCount, depth);
  constexpr int32_t kReplyStart = kStart<!kBlack>;
  int32_t best = kStart<kBlack>;
  int chosen = -1;
  const typename G::Bits moves = G::Moves(p);
  for (typename G::Cursor it(moves); it.More(); it.Advance()) {
    const int cell = it.Cell();
    typename G::Pos child;
    PlayChild<G, kBlack>(p, cell, child);
    int32_t value;
    if (chosen < 0) {
      value = BoundedValue<G, !kBlack>(run, table, child, depth - 1, -kWindowTop, kWindowTop);
    } else {
      // Does the move beat the best so far? Then its exact value.
      const int32_t alpha = kBlack ? best : best - 1;
      const int32_t probe = BoundedValue<G, !kBlack>(run, table, child, depth - 1, alpha, alpha + 1);
      if (run.stopped) break;
      if (probe == kReplyStart || !Better<kBlack>(probe, best)) continue;
      value = kBlack ? BoundedValue<G, !kBlack>(run, table, child, depth - 1, probe - 1, kWindowTop)
                     : BoundedValue<G, !kBlack>(run, table, child, depth - 1, -kWindowTop, probe + 1);
    }
    if (run.stopped) break;
    if (value == kReplyStart) continue;
    if (Better<kBlack>(value, best)) {
      best = value;
      chosen = cell;
    }
  }
  bestCell = chosen;
  return best;
}

// The value of p within (alpha, beta) as BoundedValue gives it, from a
// table of this thread.
template <class G, bool kBlack>
int32_t WindowValue(ShortcutRun& run, const typename G::Pos& p, int32_t depth, int32_t alpha, int32_t beta) {
  if (AllLeaves<G>(p, depth)) {
    int ignored;
    return LeafValue<G, kBlack>(run, p, alpha, beta, ignored);
  }
  const ValueTable<G> table(TableKind::kValue, run.cellCount, depth);
  return BoundedValue<G, kBlack>(run, table, p, depth, alpha, beta);
}

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
