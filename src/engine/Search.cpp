// The searches cell by cell, exactly as the game defines them: every display
// event, every reading of a setting and every leaf in its place. When a
// subtree kernel is given, a reply search with nothing to show (no display
// ticked and no progress at its depth or below) is handed to it whole, on
// as many threads as the context allows.
#include <cstring>
#include <memory>

#include "engine/Engine.h"
#include "engine/threads/ParallelCut.h"
#include "engine/threads/ParallelFull.h"

namespace reversi {

bool Pacer::Slow() {
  countdown_ = kNodesPerClockRead;
  if (!host_ || stopped_) return stopped_;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ >= kPumpInterval) {
    host_->Pump();
    last_ = std::chrono::steady_clock::now();
    Check();
  }
  return stopped_;
}

namespace {

bool Stopped(const SearchContext& ctx) { return ctx.pacer && ctx.pacer->stopped(); }

// Records whether the host asked us to stop after it let events run.
bool StoppedAfterEvents(SearchContext& ctx) {
  if (!ctx.pacer) return false;
  ctx.pacer->Reset();
  return ctx.pacer->Check();
}

// Whether the reply search at childDepth may go to the subtree kernel. The
// settings are read here, at the reply's start; inside the kernel's subtree
// nothing reads them again. In the cell-by-cell model nothing could change
// them there either (with no display on, events run only at the top level's
// cells), so a change made during one of the kernel's responsiveness pumps
// takes effect at the next cell of an invocation searched cell by cell.
bool KernelTakesOver(const SearchContext& ctx, int32_t childDepth) {
  if (!ctx.kernel || Stopped(ctx)) return false;
  const SearchSettings& s = *ctx.settings;
  if (s.trace || s.moveScores || s.cellScores) return false;
  return s.progressDepth < 0 || s.progressDepth > childDepth;
}

bool SameSettings(const SearchSettings& a, const SearchSettings& b) {
  return a.progressDepth == b.progressDepth && a.trace == b.trace && a.moveScores == b.moveScores &&
         a.cellScores == b.cellScores;
}

template <bool kCut>
int32_t Search(SearchContext& ctx, int32_t depth, char colour, int32_t& bestX, int32_t& bestY,
               int32_t cutBound, int32_t childBound) {
  const int32_t n = ctx.n;
  char* const board = ctx.board;
  bestX = -1;
  bestY = -1;
  int32_t best = StartBest(colour);
  if (Stopped(ctx)) return best;  // the program is closing: unwind
  const char opponent = Opponent(colour);
  const int32_t cellCount = n * n;
  int32_t progress = 0;
  int32_t moveScore[kBoardBytes];
  char snapshot[kBoardBytes];
  if (kCut) {
    for (int32_t x = 0; x < n; ++x)
      for (int32_t y = 0; y < n; ++y) moveScore[CellIndex(x, y)] = kNoScore;
  }

  // The invocation that shows the progress, when its replies go to the
  // kernel, has its moves searched ahead on the other threads while it goes
  // through its cells. It takes an answer from there only where the kernel
  // would take the reply over at that moment and the settings are still
  // those it started with; once it searches a move any other way, what was
  // searched ahead is dropped and the rest goes on as without it.
  std::unique_ptr<CutLookAhead> ahead;
  const SearchSettings aheadSettings = *ctx.settings;
  if (kCut && ctx.host && ctx.threads > 1 && depth == ctx.settings->progressDepth && depth > 0 &&
      KernelTakesOver(ctx, depth - 1)) {
    const SubtreeQuestion here{board, n, ctx.cellCount, depth, colour, cutBound, childBound};
    ahead = std::make_unique<CutLookAhead>(*ctx.kernel, here, ctx.threads);
    if (!ahead->Active()) ahead.reset();
  }

  bool stop = false;
  for (int32_t x = 0; x < n && !stop; ++x) {
    for (int32_t y = 0; y < n && !stop; ++y) {
      moveScore[CellIndex(x, y)] = kNoScore;
      if (depth == ctx.settings->progressDepth) {
        ++progress;
        if (ctx.host) {
          ctx.host->Progress(progress, cellCount);
          if (StoppedAfterEvents(ctx)) {
            stop = true;
            break;
          }
        }
      }
      if (!CanPlace(board, n, colour, x, y)) continue;
      std::memcpy(snapshot, board, kBoardBytes);
      PlaceStone(board, n, colour, x, y);
      if (ctx.settings->trace && ctx.host && !Stopped(ctx)) {
        ctx.host->TraceDraw();
        StoppedAfterEvents(ctx);
      }
      if (ctx.pacer) ctx.pacer->TickStopped();

      int32_t value;
      int32_t replyX = -1, replyY = -1;
      bool eligible = true;
      if (depth > 0 && GameResult(board, n) == kGameOn) {
        if (KernelTakesOver(ctx, depth - 1)) {
          if (ahead && !SameSettings(aheadSettings, *ctx.settings)) ahead.reset();
          SearchAnswer reply;
          if (ahead && ahead->Take(x, y, reply, ctx.boardsThought, ctx.pacer)) {
            // searched ahead, exactly as the kernel would have
          } else {
            ahead.reset();
            const SubtreeQuestion q{board, n, ctx.cellCount, depth - 1, opponent, childBound, best};
            reply = kCut ? ThreadedCut(*ctx.kernel, q, ctx.threads, ctx.pacer, ctx.boardsThought)
                         : ThreadedFull(*ctx.kernel, q, ctx.threads, ctx.pacer, ctx.boardsThought);
          }
          value = reply.value;
          replyX = reply.x;
          replyY = reply.y;
        } else {
          ahead.reset();
          value = kCut ? Search<true>(ctx, depth - 1, opponent, replyX, replyY, childBound, best)
                       : Search<false>(ctx, depth - 1, opponent, replyX, replyY, 0, 0);
        }
        eligible = replyX != -1;
      } else {
        value = Evaluate(board, n, ctx.cellCount, ctx.cellScore);
        ++*ctx.boardsThought;
        if (ctx.settings->cellScores && ctx.host && !Stopped(ctx)) {
          ctx.host->ShowCells(value, ctx.cellScore);
          if (!StoppedAfterEvents(ctx)) {
            ctx.host->Pause();
            StoppedAfterEvents(ctx);
          }
        }
      }
      moveScore[CellIndex(x, y)] = value;
      if (eligible && Better(colour, value, best)) {
        best = value;
        bestX = x;
        bestY = y;
      }
      std::memcpy(board, snapshot, kBoardBytes);
      if (ctx.settings->trace && ctx.host && !Stopped(ctx)) {
        ctx.host->TraceDraw();
        StoppedAfterEvents(ctx);
      }
      if (kCut && Stops(colour, value, cutBound)) stop = true;
      if (Stopped(ctx)) stop = true;
    }
  }

  if (ctx.settings->moveScores && ctx.host && !Stopped(ctx)) {
    MoveScoreMark marks[kBoardBytes];
    int32_t count = 0;
    for (int32_t x = 0; x < n; ++x) {
      for (int32_t y = 0; y < n; ++y) {
        const int32_t s = moveScore[CellIndex(x, y)];
        if (s != kNoScore)
          marks[count++] = {x, y, s, false};
        else if (kCut && CanPlace(board, n, colour, x, y))
          marks[count++] = {x, y, 0, true};
      }
    }
    ctx.host->ShowMoveScores(marks, count);
    if (!StoppedAfterEvents(ctx)) {
      ctx.host->Pause();
      StoppedAfterEvents(ctx);
    }
  }
  return best;
}

}  // namespace

int32_t FullSearch(SearchContext& ctx, int32_t depth, char colour, int32_t& bestX, int32_t& bestY) {
  return Search<false>(ctx, depth, colour, bestX, bestY, 0, 0);
}

int32_t CutSearch(SearchContext& ctx, int32_t depth, char colour, int32_t& bestX, int32_t& bestY,
                  int32_t cutBound, int32_t childBound) {
  return Search<true>(ctx, depth, colour, bestX, bestY, cutBound, childBound);
}

SearchAnswer SubtreeKernel::CutInterval(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown) const {
  SearchAnswer a = Cut(q, pacer, shown);
  a.lo = q.childBound;
  a.hi = q.childBound;
  return a;
}

}  // namespace reversi
