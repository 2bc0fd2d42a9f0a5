// Several 64-bit words per colour for boards of 9 x 9 to 20 x 20.
//
// The layout is that of the one-word board carried over more words: cell
// (x, y) is bit x * N + y of the whole set, word (x * N + y) / 64, so
// ascending bit order is still the scan order. Legal moves are found for all
// cells at once by shifting whole sets; the flips of one move are found by
// walking from the cell, since a single stone's lines touch few words.
#pragma once

#include <cstdint>

#include "engine/BitBoard.h"

namespace reversi::bits {
inline namespace REVERSI_KERNEL_BUILD {

template <int kWords>
struct WordSet {
  uint64_t w[kWords];
};

template <int N, int kWords, class Pred>
constexpr WordSet<kWords> SetOf(Pred pred) {
  WordSet<kWords> b{};
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y)
      if (pred(x, y)) b.w[(x * N + y) / 64] |= uint64_t{1} << ((x * N + y) % 64);
  return b;
}

// How many steps each cell has in each of the rules' directions before the
// edge.
template <int N>
constexpr Array<Array<uint8_t, 8>, N * N> MakeRayLengths() {
  constexpr int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  constexpr int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  Array<Array<uint8_t, 8>, N * N> len{};
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y)
      for (int d = 0; d < 8; ++d) {
        int k = 0;
        for (int cx = x + dx[d], cy = y + dy[d]; cx >= 0 && cx < N && cy >= 0 && cy < N;
             cx += dx[d], cy += dy[d])
          ++k;
        len[x * N + y][d] = static_cast<uint8_t>(k);
      }
  return len;
}

template <int N>
constexpr Array<int32_t, N * N> MakeWeights() {
  Array<int32_t, N * N> w{};
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) w[x * N + y] = WeightOf(N, x, y);
  return w;
}

template <int N>
struct WideBoard {
  static_assert(N > 8 && N <= kMaxSize, "wider boards only");
  static constexpr int kSize = N;
  static constexpr int kCells = N * N;
  static constexpr int kWords = (kCells + 63) / 64;

  using Bits = WordSet<kWords>;

  static constexpr Bits kArea = SetOf<N, kWords>([](int, int) { return true; });
  // The inside of the area along y, along x and along both (see BitBoard.h).
  static constexpr Bits kInnerY = SetOf<N, kWords>([](int, int y) { return y >= 1 && y <= N - 2; });
  static constexpr Bits kInnerX = SetOf<N, kWords>([](int x, int) { return x >= 1 && x <= N - 2; });
  static constexpr Bits kInnerXY =
      SetOf<N, kWords>([](int x, int y) { return x >= 1 && x <= N - 2 && y >= 1 && y <= N - 2; });

  // The rules' eight directions as steps in bit index.
  static constexpr int kDelta[8] = {N, N - 1, -1, -N - 1, -N, -N + 1, 1, N + 1};

  static constexpr Array<Array<uint8_t, 8>, kCells> kRayLength = MakeRayLengths<N>();

  static constexpr Array<int32_t, kCells> kWeight = MakeWeights<N>();

  static Bits And(const Bits& a, const Bits& b) {
    Bits r;
    for (int i = 0; i < kWords; ++i) r.w[i] = a.w[i] & b.w[i];
    return r;
  }
  static bool Any(const Bits& a) {
    uint64_t any = 0;
    for (int i = 0; i < kWords; ++i) any |= a.w[i];
    return any != 0;
  }
  static bool Test(const Bits& a, int cell) { return (a.w[cell >> 6] >> (cell & 63)) & 1; }
  static void Set(Bits& a, int cell) { a.w[cell >> 6] |= uint64_t{1} << (cell & 63); }

  // The set moved kShift cells up (positive) or down (negative) in bit order.
  template <int kShift>
  static Bits Step(const Bits& a) {
    Bits r;
    if constexpr (kShift > 0) {
      for (int i = kWords - 1; i > 0; --i) r.w[i] = (a.w[i] << kShift) | (a.w[i - 1] >> (64 - kShift));
      r.w[0] = a.w[0] << kShift;
    } else {
      constexpr int s = -kShift;
      for (int i = 0; i < kWords - 1; ++i) r.w[i] = (a.w[i] >> s) | (a.w[i + 1] << (64 - s));
      r.w[kWords - 1] = a.w[kWords - 1] >> s;
    }
    return r;
  }

  // Adds to moves the empty cells that close a run in one direction, one
  // step of distance at a time, for as long as some run goes on.
  template <int kShift>
  static void MovesAlong(const Bits& me, const Bits& run, const Bits& empty, Bits& moves) {
    Bits front = And(Step<kShift>(me), run);
    while (Any(front)) {
      const Bits next = Step<kShift>(front);
      for (int i = 0; i < kWords; ++i) {
        moves.w[i] |= next.w[i] & empty.w[i];
        front.w[i] = next.w[i] & run.w[i];
      }
    }
  }

  static Bits Moves(const Bits& me, const Bits& opp) {
    Bits empty, runY, runX, runXY;
    for (int i = 0; i < kWords; ++i) {
      empty.w[i] = kArea.w[i] & ~(me.w[i] | opp.w[i]);
      runY.w[i] = opp.w[i] & kInnerY.w[i];
      runX.w[i] = opp.w[i] & kInnerX.w[i];
      runXY.w[i] = opp.w[i] & kInnerXY.w[i];
    }
    Bits moves{};
    MovesAlong<1>(me, runY, empty, moves);
    MovesAlong<-1>(me, runY, empty, moves);
    MovesAlong<N>(me, runX, empty, moves);
    MovesAlong<-N>(me, runX, empty, moves);
    MovesAlong<N + 1>(me, runXY, empty, moves);
    MovesAlong<-(N + 1)>(me, runXY, empty, moves);
    MovesAlong<N - 1>(me, runXY, empty, moves);
    MovesAlong<-(N - 1)>(me, runXY, empty, moves);
    return moves;
  }

  struct Pos {
    Bits me;  // stones of the side to move
    Bits opp;
    int32_t value;   // the evaluation from black's side, before any full-board term
    int32_t stones;  // stones on the area
  };

  static Pos Make(const Bits& me, const Bits& opp, int32_t value, int32_t stones) {
    return Pos{me, opp, value, stones};
  }
  static const Bits& Mine(const Pos& p) { return p.me; }
  static const Bits& Theirs(const Pos& p) { return p.opp; }
  static Bits Moves(const Pos& p) { return Moves(p.me, p.opp); }

  // Walks the eight lines from cell; for every closed run calls
  // turn(first cell, step, length). Returns the weight of all turned stones.
  template <class Turn>
  static int32_t Walk(const Pos& p, int cell, Turn&& turn) {
    const Array<uint8_t, 8>& len = kRayLength[cell];
    int32_t turned = 0;
    for (int d = 0; d < 8; ++d) {
      const int steps = len[d];
      const int delta = kDelta[d];
      if (steps < 2 || !Test(p.opp, cell + delta)) continue;
      int i = cell + delta;
      int32_t run = kWeight[i];
      int k = 1;
      for (;;) {
        if (++k > steps) break;  // an open run at the edge
        i += delta;
        if (Test(p.opp, i)) {
          run += kWeight[i];
          continue;
        }
        if (Test(p.me, i)) {
          turned += run;
          turn(cell + delta, delta, k - 1);
        }
        break;
      }
    }
    return turned;
  }

  static int32_t Gain(const Pos& p, int cell) {
    return kWeight[cell] + 2 * Walk(p, cell, [](int, int, int) {});
  }

  static int32_t Play(const Pos& p, int cell, Pos& child) {
    child.me = p.opp;
    child.opp = p.me;
    Set(child.opp, cell);
    const int32_t turned = Walk(p, cell, [&](int first, int delta, int count) {
      for (int j = 0, i = first; j < count; ++j, i += delta) {
        child.me.w[i >> 6] &= ~(uint64_t{1} << (i & 63));
        Set(child.opp, i);
      }
    });
    return kWeight[cell] + 2 * turned;
  }

  static int32_t MoverStonesAfter(const Pos& p, int cell) {
    int32_t stones = 1;
    for (int i = 0; i < kWords; ++i) stones += PopCount(p.me.w[i]);
    Walk(p, cell, [&](int, int, int count) { stones += count; });
    return stones;
  }

  // The cells of a set in ascending order.
  struct Cursor {
    explicit Cursor(const Bits& cells) : set(cells), rest(cells.w[0]) { Skip(); }
    bool More() const { return word < kWords; }
    int Cell() const { return word * 64 + LowestCell(rest); }
    void Advance() {
      rest &= rest - 1;
      Skip();
    }
    void Skip() {
      while (rest == 0 && ++word < kWords) rest = set.w[word];
    }
    Bits set;
    int word = 0;
    uint64_t rest;
  };

  static int64_t Count(const Bits& set) {
    int64_t count = 0;
    for (int i = 0; i < kWords; ++i) count += PopCount(set.w[i]);
    return count;
  }
  static void Add(Bits& set, int x, int y) { Set(set, x * N + y); }
  static bool Has(const Bits& set, int x, int y) { return Test(set, x * N + y); }
  static int CellX(int cell) { return cell / N; }
  static int CellY(int cell) { return cell % N; }
  static int32_t WeightAt(int x, int y) { return kWeight[x * N + y]; }
};

}  // namespace REVERSI_KERNEL_BUILD
}  // namespace reversi::bits
