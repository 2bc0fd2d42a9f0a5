// The searches cell by cell, exactly as the game defines them: every display
// event, every reading of a setting and every leaf in its place. When a
// subtree kernel is given, a reply search with nothing to show (no display
// ticked and no progress at its depth or below) is handed to it whole, on
// as many threads as the context allows.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/Engine.h"
#include "engine/threads/ParallelCut.h"
#include "engine/threads/ParallelFull.h"

namespace reversi {

bool Pacer::Slow() {
  countdown_ = nodesPerRead_;
  if (limited_) EndLimitIfDue();
  if (host_ && !stopped_ && everyRead_) {
    Check();
  } else if (host_ && !stopped_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= kPumpInterval) {
      host_->Pump();
      last_ = std::chrono::steady_clock::now();
      Check();
    }
  }
  halted_ = stopped_ || overBudget_;
  return halted_;
}

void Pacer::EndLimitIfDue() {
  if (spellPending_) {
    deadline_ = std::chrono::steady_clock::now() + spell_;
    spellPending_ = false;
  }
  const bool timed = deadline_.time_since_epoch().count() != 0;
  if (--budget_ != 0 && !(timed && std::chrono::steady_clock::now() >= deadline_)) return;
  limited_ = false;
  LimitEnd* onEnd = onEnd_;
  onEnd_ = nullptr;
  if (!onEnd || onEnd->Ended()) overBudget_ = true;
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

// A redraw of the trace, when it is ticked, after a stone is placed or
// taken back.
void TraceDraw(SearchContext& ctx) {
  if (ctx.settings->trace && ctx.host && !Stopped(ctx)) {
    ctx.host->TraceDraw();
    StoppedAfterEvents(ctx);
  }
}

// The look-ahead of the invocation that shows the progress, when its
// replies go to the kernel: its moves searched ahead on the other threads
// while it goes through its cells. It takes an answer from there only where
// the kernel would take the reply over at that moment and the settings are
// still those it started with; once it searches a move any other way, what
// was searched ahead is dropped and the rest goes on as without it. Null
// where there is none.
std::unique_ptr<CutLookAhead> LookAhead(const SearchContext& ctx, const SubtreeQuestion& here) {
  if (!ctx.host || ctx.threads <= 1 || here.depth != ctx.settings->progressDepth || here.depth <= 0 ||
      !KernelTakesOver(ctx, here.depth - 1))
    return nullptr;
  auto ahead = std::make_unique<CutLookAhead>(*ctx.kernel, here, ctx.threads);
  if (!ahead->Active()) ahead.reset();
  return ahead;
}

// What one invocation keeps while it goes through its cells.
struct Invocation {
  SubtreeQuestion here;  // its board is the context's, changed and restored at each move
  int32_t best = 0;
  std::unique_ptr<CutLookAhead> ahead;
  SearchSettings aheadSettings;  // the settings when the look-ahead started
};

template <bool kCut>
int32_t Search(SearchContext& ctx, int32_t depth, char colour, int32_t& bestX, int32_t& bestY,
               int32_t cutBound, int32_t childBound);

// The value of the move just placed on the board at (x, y): the reply's
// search from the kernel, from what was searched ahead or cell by cell, or,
// with no depth left or the game over, the position's evaluation with its
// display. eligible: a leaf, or a reply that chose a move.
template <bool kCut>
int32_t MoveValue(SearchContext& ctx, Invocation& in, int32_t x, int32_t y, bool& eligible) {
  const SubtreeQuestion& here = in.here;
  if (here.depth > 0 && GameResult(ctx.board, here.n) == kGameOn) {
    const char opponent = Opponent(here.colour);
    if (!KernelTakesOver(ctx, here.depth - 1)) {
      in.ahead.reset();
      int32_t replyX = -1, replyY = -1;
      const int32_t value =
          kCut ? Search<true>(ctx, here.depth - 1, opponent, replyX, replyY, here.childBound, in.best)
               : Search<false>(ctx, here.depth - 1, opponent, replyX, replyY, 0, 0);
      eligible = replyX != -1;
      return value;
    }
    if (in.ahead && !SameSettings(in.aheadSettings, *ctx.settings)) in.ahead.reset();
    SearchAnswer reply;
    if (in.ahead && in.ahead->Take(x, y, reply, ctx.boardsThought, ctx.pacer)) {
      // searched ahead, exactly as the kernel would have
    } else {
      in.ahead.reset();
      const SubtreeQuestion q = here.Reply(ctx.board, in.best);
      reply = kCut ? ThreadedCut(*ctx.kernel, q, ctx.threads, ctx.pacer, ctx.boardsThought)
                   : ThreadedFull(*ctx.kernel, q, ctx.threads, ctx.pacer, ctx.boardsThought);
    }
    eligible = reply.x != -1;
    return reply.value;
  }
  const int32_t value = Evaluate(ctx.board, here.n, ctx.cellCount, ctx.cellScore);
  ++*ctx.boardsThought;
  eligible = true;
  if (ctx.settings->cellScores && ctx.host && !Stopped(ctx)) {
    ctx.host->ShowCells(value, ctx.cellScore);
    if (!StoppedAfterEvents(ctx)) {
      ctx.host->Pause();
      StoppedAfterEvents(ctx);
    }
  }
  return value;
}

// The move-score display at the end of an invocation: the score of every
// move searched, and in the cut search the moves it never reached.
void ShowMoveScores(SearchContext& ctx, const int32_t* moveScore, char colour, bool cut) {
  if (!ctx.settings->moveScores || !ctx.host || Stopped(ctx)) return;
  const int32_t n = ctx.n;
  MoveScoreMark marks[kBoardBytes];
  int32_t count = 0;
  for (int32_t x = 0; x < n; ++x) {
    for (int32_t y = 0; y < n; ++y) {
      const int32_t s = moveScore[CellIndex(x, y)];
      if (s != kNoScore)
        marks[count++] = {x, y, s, false};
      else if (cut && CanPlace(ctx.board, n, colour, x, y))
        marks[count++] = {x, y, 0, true};
    }
  }
  ctx.host->ShowMoveScores(marks, count);
  if (!StoppedAfterEvents(ctx)) {
    ctx.host->Pause();
    StoppedAfterEvents(ctx);
  }
}

template <bool kCut>
int32_t Search(SearchContext& ctx, int32_t depth, char colour, int32_t& bestX, int32_t& bestY,
               int32_t cutBound, int32_t childBound) {
  const int32_t n = ctx.n;
  char* const board = ctx.board;
  bestX = -1;
  bestY = -1;
  Invocation in{{board, n, ctx.cellCount, depth, colour, cutBound, childBound},
                StartBest(colour),
                nullptr,
                *ctx.settings};
  if (Stopped(ctx)) return in.best;  // the program is closing: unwind
  const int32_t cellCount = n * n;
  int32_t progress = 0;
  int32_t moveScore[kBoardBytes];
  char snapshot[kBoardBytes];
  if (kCut) {
    for (int32_t x = 0; x < n; ++x)
      for (int32_t y = 0; y < n; ++y) moveScore[CellIndex(x, y)] = kNoScore;
    in.ahead = LookAhead(ctx, in.here);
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
      TraceDraw(ctx);
      if (ctx.pacer) ctx.pacer->TickStopped();

      bool eligible = false;
      const int32_t value = MoveValue<kCut>(ctx, in, x, y, eligible);
      moveScore[CellIndex(x, y)] = value;
      if (eligible && Better(colour, value, in.best)) {
        in.best = value;
        bestX = x;
        bestY = y;
      }
      std::memcpy(board, snapshot, kBoardBytes);
      TraceDraw(ctx);
      if (kCut && Stops(colour, value, cutBound)) stop = true;
      if (Stopped(ctx)) stop = true;
    }
  }
  ShowMoveScores(ctx, moveScore, colour, kCut);
  return in.best;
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

SearchAnswer SubtreeKernel::CutBoth(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown,
                                    std::vector<CutStep>* steps, bool) const {
  SearchAnswer a = CutInterval(q, pacer, shown);
  a.cutLo = q.cutBound;
  a.cutHi = q.cutBound;
  if (steps) {
    steps->clear();
    if (!(pacer && pacer->stopped())) steps->push_back({0, a});
  }
  return a;
}

SearchAnswer SubtreeKernel::CutReaching(const SubtreeQuestion& q, Pacer* pacer, int64_t* shown,
                                        LineReached* reached) const {
  if (reached) reached->levels = 0;
  return Cut(q, pacer, shown);
}

void StoreSteps(const ScanStep* scan, int32_t count, int64_t leavesBefore, const SearchAnswer& answer,
                bool append, bool stopped, std::vector<CutStep>& steps) {
  if (!append) steps.clear();
  for (int32_t i = 0; i < count; ++i) {
    const ScanStep& s = scan[i];
    SearchAnswer a;
    a.value = s.best;
    a.x = s.x;
    a.y = s.y;
    a.leaves = s.leaves - leavesBefore;
    steps.push_back({s.value, a});
  }
  if (steps.empty() && !stopped) steps.push_back({0, answer});
}

void RecordStopTest(char colour, int32_t value, bool stopped, int32_t& lo, int32_t& hi) {
  const bool black = colour == kBlack;
  if (black == stopped) {
    // black stopped (cutBound > value) or white went on (cutBound >= value)
    lo = std::max(lo, black ? value + 1 : value);
  } else {
    // black went on (cutBound <= value) or white stopped (cutBound < value)
    hi = std::min(hi, black ? value : value - 1);
  }
}

SearchAnswer AnswerAtCut(const std::vector<CutStep>& steps, char colour, int32_t cutBound, int32_t& lo,
                         int32_t& hi) {
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    const bool stops = Stops(colour, steps[i].value, cutBound);
    RecordStopTest(colour, steps[i].value, stops, lo, hi);
    if (stops) return steps[i].answer;
  }
  return steps.back().answer;
}

}  // namespace reversi
