// The display events of the two searches, in the order the user sees them:
// progress captions, trace redraws, leaf and move-score displays with their
// pauses, and the stop when the program closes. Every search runs cell by
// cell (no kernel) and, when there is one, with the fast kernel for quiet
// subtrees, which must not change a single event or the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestBoards.h"
#include "TestHosts.h"
#include "cli/EventPrinter.h"
#include "engine/Engine.h"
#include "engine/kernel/KernelChoice.h"

namespace reversi {
namespace {

using test::FromRows;
using test::StartBoard;
using test::TestBoard;
using Board = std::array<char, kBoardBytes>;

const std::vector<std::string> kExample14 = {
    ".....W", "....W.", ".BBWB.", "W.BWB.", "WWWBBW", "WWBBBB",
};

struct Event {
  std::string text;
  Board board;     // the board as the host saw it
  int64_t leaves;  // the leaf count when it came
  std::vector<MoveScoreMark> marks;
};

std::ostringstream unusedStream;

// Records every event line of the command's printer with what the host
// could see at that moment. Stopped() turns true once stopAfter events have
// come.
class Recorder : public cli::EventPrinter {
 public:
  Recorder(const char* board, int32_t n, const int64_t* leaves, size_t stopAfter)
      : EventPrinter(unusedStream, n, true), board_(board), leaves_(leaves), stopAfter_(stopAfter) {}

  void ShowMoveScores(const MoveScoreMark* marks, int32_t count) override {
    pendingMarks_.assign(marks, marks + count);
    EventPrinter::ShowMoveScores(marks, count);
  }
  bool Stopped() override { return events.size() >= stopAfter_; }

  std::vector<Event> events;

 protected:
  void Emit(const std::string& line) override {
    Event e{line, {}, *leaves_, std::move(pendingMarks_)};
    std::copy(board_, board_ + kBoardBytes, e.board.begin());
    pendingMarks_.clear();
    events.push_back(std::move(e));
  }

 private:
  const char* board_;
  const int64_t* leaves_;
  size_t stopAfter_;
  std::vector<MoveScoreMark> pendingMarks_;
};

// A search's answer and the display events it raised, in order.
struct Outcome : SearchAnswer {
  std::vector<Event> events;
};

struct Job {
  TestBoard board;
  char colour = kBlack;
  int32_t depth = 0;
  bool cut = false;
  SearchSettings settings;
  size_t stopAfter = SIZE_MAX;
};

Outcome RunWith(const Job& job, const SubtreeKernel* kernel) {
  TestBoard b = job.board;
  Outcome o;
  int32_t cellScore[kBoardBytes] = {};
  Recorder host(b.data(), b.n, &o.leaves, job.stopAfter);
  Pacer pacer(&host);
  SearchContext ctx(b.data(), b.n, b.n * b.n, cellScore, &o.leaves, &job.settings);
  ctx.host = &host;
  ctx.kernel = kernel;
  ctx.pacer = &pacer;
  if (job.cut) {
    const int32_t bound = TopCutBound(job.colour);
    o.value = CutSearch(ctx, job.depth, job.colour, o.x, o.y, bound, -bound);
  } else {
    o.value = FullSearch(ctx, job.depth, job.colour, o.x, o.y);
  }
  // Every byte of the array, inside the area and out, is as it was.
  EXPECT_EQ(b.cells, job.board.cells) << "board not restored";
  o.events = std::move(host.events);
  return o;
}

std::vector<std::string> Texts(const std::vector<Event>& events) {
  std::vector<std::string> t;
  for (const auto& e : events) t.push_back(e.text);
  return t;
}

// Runs the job cell by cell, then with the fast kernel when there is one,
// and expects the kernel to change nothing. Returns the cell-by-cell run.
Outcome RunBoth(const Job& job) {
  Outcome plain = RunWith(job, nullptr);
  if (const SubtreeKernel* kernel = FastKernelFor(job.board.n)) {
    SCOPED_TRACE("with the fast kernel");
    const Outcome fast = RunWith(job, kernel);
    EXPECT_EQ(Texts(fast.events), Texts(plain.events));
    EXPECT_EQ(fast.value, plain.value);
    EXPECT_EQ(fast.x, plain.x);
    EXPECT_EQ(fast.y, plain.y);
    EXPECT_EQ(fast.leaves, plain.leaves);
  }
  return plain;
}

Job MakeJob(const TestBoard& board, int32_t depth, bool cut) {
  Job job;
  job.board = board;
  job.depth = depth;
  job.cut = cut;
  job.settings.progressDepth = depth;
  return job;
}

// ---------------------------------------------------------------------------
// Progress

TEST(SearchProgress, TopLevelOfASixBoardCountsEveryCell) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "full");
    const Outcome o = RunBoth(MakeJob(StartBoard(6), 1, cut));
    const auto texts = Texts(o.events);
    ASSERT_EQ(texts.size(), 36u);
    EXPECT_EQ(texts[0], "progress 3");
    EXPECT_EQ(texts[17], "progress 50");
    EXPECT_EQ(texts[35], "progress 100");
    for (const auto& t : texts) EXPECT_EQ(t.rfind("progress ", 0), 0u) << t;
  }
}

TEST(SearchProgress, HalfwayPercentagesRoundAsTheCaptionFormatDoes) {
  // 2/16 = 12.5, 6/16 = 37.5, 10/16 = 62.5 and 14/16 = 87.5 lie halfway.
  const std::vector<std::string> expected = {"progress 6",  "progress 12", "progress 19", "progress 25",
                                             "progress 31", "progress 38", "progress 44", "progress 50",
                                             "progress 56", "progress 62", "progress 69", "progress 75",
                                             "progress 81", "progress 88", "progress 94", "progress 100"};
  EXPECT_EQ(Texts(RunBoth(MakeJob(StartBoard(4), 0, false)).events), expected);
  EXPECT_EQ(ProgressPercent(1, 8), "12");
}

TEST(SearchProgress, ComesFromTheInvocationsWhoseDepthIsTheSetting) {
  // 6 x 6 start, depth 2: one top-level invocation, 4 replies at depth 1
  // and 12 at depth 0; no stop anywhere, so both searches agree.
  struct Case {
    int32_t setting;
    size_t invocations;
  };
  const std::vector<Case> cases = {{2, 1}, {1, 4}, {0, 12}, {3, 0}, {-1, 0}};
  for (const bool cut : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(cut ? "cut" : "full") + ", setting " + std::to_string(c.setting));
      Job job = MakeJob(StartBoard(6), 2, cut);
      job.settings.progressDepth = c.setting;
      const Outcome o = RunBoth(job);
      const auto texts = Texts(o.events);
      ASSERT_EQ(texts.size(), 36 * c.invocations);
      for (size_t i = 0; i < texts.size(); i += 36) {
        EXPECT_EQ(texts[i], "progress 3");
        EXPECT_EQ(texts[i + 35], "progress 100");
      }
      EXPECT_EQ(o.leaves, 56);
      EXPECT_EQ(o.value, 8);
    }
  }
}

// ---------------------------------------------------------------------------
// Trace and displays, followed through the tree

// Follows a search through its trace redraws: a redraw that shows a legal
// move of the side to move played on the current node enters that move, one
// that shows the parent's position leaves it. Checks each node's tried moves
// against its legal moves and each move-score display against the node.
class TreeWalk {
 public:
  TreeWalk(const TestBoard& root, char colour, int32_t depth, bool cut)
      : n_(root.n), colour_(colour), depth_(depth), cut_(cut) {
    stack_.push_back({root.cells, {}, true});
  }

  void Draw(const Board& b) {
    if (stack_.size() >= 2 && b == stack_[stack_.size() - 2].board) {
      Leave();
      return;
    }
    Frame& top = stack_.back();
    const char mover = ColourAt(stack_.size() - 1);
    for (int32_t x = 0; x < n_; ++x)
      for (int32_t y = 0; y < n_; ++y) {
        if (!CanPlace(top.board.data(), n_, mover, x, y)) continue;
        Board next = top.board;
        PlaceStone(next.data(), n_, mover, x, y);
        if (next != b) continue;
        top.tried.push_back({x, y});
        ++moves;
        const bool searched =
            static_cast<int32_t>(stack_.size()) <= depth_ && GameResult(next.data(), n_) == kGameOn;
        if (searched) ++invocations;
        stack_.push_back({next, {}, searched});
        return;
      }
    ADD_FAILURE() << "a redraw that is neither a tried move nor its undo";
  }

  void MoveScores(const Event& e) {
    const Frame& top = stack_.back();
    EXPECT_EQ(e.board, top.board) << "display not over the node's position";
    ++displays;
    // Scored marks are the tried moves; "CUT" marks are the legal moves left
    // after them; all in scan order.
    const auto legal = Legal(top.board, ColourAt(stack_.size() - 1));
    ASSERT_EQ(e.marks.size(), legal.size()) << e.text;
    for (size_t i = 0; i < legal.size(); ++i) {
      EXPECT_EQ(std::make_pair(e.marks[i].x, e.marks[i].y), legal[i]) << e.text;
      EXPECT_EQ(e.marks[i].cut, i >= top.tried.size()) << e.text;
    }
    if (e.text.find("CUT") != std::string::npos) {
      ++cutDisplays;
      EXPECT_TRUE(cut_) << "CUT in a full search";
      EXPECT_GT(stack_.size(), 1u) << "CUT at the top level";
    }
  }

  void Finish() {
    EXPECT_EQ(stack_.size(), 1u) << "a tried move was never undone";
    CheckTried(stack_.back());
  }

  int moves = 0;        // tried moves
  int invocations = 1;  // the top level and every reply search
  int displays = 0;
  int cutDisplays = 0;

 private:
  struct Frame {
    Board board;
    std::vector<std::pair<int32_t, int32_t>> tried;
    bool searched;  // an invocation looked at this position's moves
  };

  char ColourAt(size_t level) const { return level % 2 == 0 ? colour_ : Opponent(colour_); }

  std::vector<std::pair<int32_t, int32_t>> Legal(const Board& b, char mover) const {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (int32_t x = 0; x < n_; ++x)
      for (int32_t y = 0; y < n_; ++y)
        if (CanPlace(b.data(), n_, mover, x, y)) v.push_back({x, y});
    return v;
  }

  void Leave() {
    CheckTried(stack_.back());
    stack_.pop_back();
  }

  // The full search tries every legal move in scan order, the cut search a
  // first part of them; a leaf tries none.
  void CheckTried(const Frame& f) {
    if (!f.searched) {
      EXPECT_TRUE(f.tried.empty());
      return;
    }
    const auto legal = Legal(f.board, ColourAt(stack_.size() - 1));
    if (cut_) {
      ASSERT_LE(f.tried.size(), legal.size());
      EXPECT_EQ(f.tried, decltype(f.tried)(legal.begin(), legal.begin() + f.tried.size()));
    } else {
      EXPECT_EQ(f.tried, legal);
    }
  }

  int32_t n_;
  char colour_;
  int32_t depth_;
  bool cut_;
  std::vector<Frame> stack_;
};

struct TreeCase {
  const char* name;
  std::vector<std::string> rows;
  int32_t depth;
  bool cut;
  int moves;        // tried moves, each one redrawn twice
  bool expectCuts;  // some inner display shows "CUT"
};

const std::vector<std::string> kStart6Rows = {"......", "......", "..BW..", "..WB..", "......", "......"};

const std::vector<TreeCase> kTreeCases = {
    // 4 moves and 3 replies to each.
    {"6x6 start full d1", kStart6Rows, 1, false, 16, false},
    {"6x6 start cut d1", kStart6Rows, 1, true, 16, false},
    // 4 + 12 + 56 leaves.
    {"6x6 start full d2", kStart6Rows, 2, false, 72, false},
    {"6x6 start cut d2", kStart6Rows, 2, true, 72, false},
    // 5 moves and 31 replies.
    {"14 empty full d1", kExample14, 1, false, 36, false},
    {"14 empty full d2", kExample14, 2, false, 36 + 170, false},
    {"14 empty cut d2", kExample14, 2, true, -1, true},
    {"14 empty cut d3", kExample14, 3, true, -1, true},
};

TEST(SearchTrace, EveryTriedMoveIsDrawnWithItThenWithoutIt) {
  for (const auto& c : kTreeCases) {
    SCOPED_TRACE(c.name);
    Job job = MakeJob(FromRows(c.rows), c.depth, c.cut);
    job.settings.progressDepth = -1;
    job.settings.trace = true;
    const Outcome o = RunBoth(job);
    TreeWalk walk(job.board, kBlack, c.depth, c.cut);
    for (const auto& e : o.events) {
      ASSERT_EQ(e.text, "draw");
      walk.Draw(e.board);
    }
    walk.Finish();
    EXPECT_EQ(o.events.size(), 2u * walk.moves);
    if (c.moves >= 0) {
      EXPECT_EQ(walk.moves, c.moves);
    }
  }
}

TEST(SearchMoveScores, OneDisplayAndPausePerInvocation) {
  for (const auto& c : kTreeCases) {
    SCOPED_TRACE(c.name);
    Job job = MakeJob(FromRows(c.rows), c.depth, c.cut);
    job.settings.progressDepth = -1;
    job.settings.trace = true;
    job.settings.moveScores = true;
    const Outcome o = RunBoth(job);
    TreeWalk walk(job.board, kBlack, c.depth, c.cut);
    for (size_t i = 0; i < o.events.size(); ++i) {
      const Event& e = o.events[i];
      if (e.text == "draw") {
        walk.Draw(e.board);
        continue;
      }
      ASSERT_EQ(e.text.rfind("scores", 0), 0u) << e.text;
      walk.MoveScores(e);
      ASSERT_LT(i + 1, o.events.size());
      EXPECT_EQ(o.events[++i].text, "pause");
    }
    walk.Finish();
    EXPECT_EQ(walk.displays, walk.invocations);
    EXPECT_EQ(walk.cutDisplays > 0, c.expectCuts);
  }
}

TEST(SearchMoveScores, TopLevelDisplayOfTheFourteenEmptyExample) {
  struct Case {
    bool cut;
    const char* top;
  };
  for (const Case& c : {Case{true, "scores 1,3=6 2,1=-10 3,1=-9 4,0=-4 5,3=1"},
                        Case{false, "scores 1,3=6 2,1=0 3,1=6 4,0=2 5,3=7"}}) {
    SCOPED_TRACE(c.cut ? "cut" : "full");
    Job job = MakeJob(FromRows(kExample14), 2, c.cut);
    job.settings.moveScores = true;
    const Outcome o = RunBoth(job);
    ASSERT_GE(o.events.size(), 2u);
    EXPECT_EQ(o.events[o.events.size() - 2].text, c.top);
    EXPECT_EQ(o.events.back().text, "pause");
  }
}

// Black at the top has found (0, 2) worth 4 when it tries (5, 3); below the
// white reply (1, 1), black's moves are leaves worth 2, 9 and 7, and the cut
// search stops after the first: the node returns 2 where the full search
// finds 9, and its display shows 2 and "CUT" twice.
TEST(SearchMoveScores, StopTwoLevelsBelowTheBound) {
  const TestBoard root = FromRows({"......", "...BBB", "..BWW.", "WWWW..", "BWWB..", ".WW..."});
  TestBoard afterTop = root;
  PlaceStone(afterTop.data(), 6, kBlack, 5, 3);
  TestBoard stopped = afterTop;
  PlaceStone(stopped.data(), 6, kWhite, 1, 1);

  struct Case {
    bool cut;
    const char* node;       // the display of the black node under (5,3), (1,1)
    const char* whiteMark;  // (1,1)'s score in the white reply's display
  };
  for (const Case& c : {Case{true, "scores 0,2=2 0,5=CUT 1,2=CUT", " 1,1=2 "},
                        Case{false, "scores 0,2=2 0,5=9 1,2=7", " 1,1=9 "}}) {
    SCOPED_TRACE(c.cut ? "cut" : "full");
    Job job = MakeJob(root, 2, c.cut);
    job.settings.moveScores = true;
    const Outcome o = RunBoth(job);
    std::vector<std::string> nodeDisplays, whiteDisplays;
    for (const auto& e : o.events) {
      if (e.board == stopped.cells) nodeDisplays.push_back(e.text);
      if (e.board == afterTop.cells) whiteDisplays.push_back(e.text);
    }
    EXPECT_EQ(nodeDisplays, (std::vector<std::string>{c.node, "pause"}));
    ASSERT_EQ(whiteDisplays.size(), 2u);
    EXPECT_NE(whiteDisplays[0].find(c.whiteMark), std::string::npos) << whiteDisplays[0];
    ASSERT_GE(o.events.size(), 2u);
    EXPECT_EQ(o.events[o.events.size() - 2].text.rfind("scores 0,2=4 ", 0), 0u);
  }
}

TEST(SearchMoveScores, NodeWithoutAMoveShowsAnEmptyDisplayAndPauses) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    char colour;
    int32_t depth;
    std::vector<std::string> events;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"black has no move", {"WWWW", "W...", "....", "...."}, kBlack, 2, {"scores", "pause"}, -kStartBest},
      {"white has no move", {"BBBB", "B...", "....", "...."}, kWhite, 2, {"scores", "pause"}, kStartBest},
      // Black's only move wipes white out: the reply has nothing to show, and
      // the move scores the reply's starting best but is not chosen.
      {"reply without a move",
       {"B...", "W...", "....", "...."},
       kBlack,
       1,
       {"scores", "pause", "scores 0,2=99999", "pause"},
       -kStartBest},
  };
  for (const auto& c : cases) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (cut ? ", cut" : ", full"));
      Job job = MakeJob(FromRows(c.rows), c.depth, cut);
      job.colour = c.colour;
      job.settings.progressDepth = -1;
      job.settings.moveScores = true;
      const Outcome o = RunBoth(job);
      EXPECT_EQ(Texts(o.events), c.events);
      EXPECT_EQ(o.value, c.value);
      EXPECT_EQ(o.x, -1);
      EXPECT_EQ(o.y, -1);
      EXPECT_EQ(o.leaves, 0);
    }
  }
}

TEST(SearchCells, OneDisplayAndPausePerLeafAfterItIsCounted) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int32_t depth;
    bool cut;
    int64_t leaves;
  };
  const std::vector<Case> cases = {
      {"6x6 start d0", kStart6Rows, 0, false, 4},
      {"6x6 start full d2", kStart6Rows, 2, false, 56},
      {"14 empty cut d2", kExample14, 2, true, 81},
      {"14 empty full d2", kExample14, 2, false, 170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Job job = MakeJob(FromRows(c.rows), c.depth, c.cut);
    job.settings.progressDepth = -1;
    job.settings.cellScores = true;
    const Outcome o = RunBoth(job);
    ASSERT_EQ(o.events.size(), 2u * c.leaves);
    EXPECT_EQ(o.leaves, c.leaves);
    for (size_t i = 0; i < o.events.size(); i += 2) {
      const Event& e = o.events[i];
      EXPECT_EQ(e.leaves, static_cast<int64_t>(i / 2 + 1)) << "count not raised before the display";
      EXPECT_EQ(o.events[i + 1].text, "pause");
      // The display is over the leaf position and shows its value.
      int32_t cellScore[kBoardBytes];
      const int32_t value = Evaluate(e.board.data(), job.board.n, job.board.n * job.board.n, cellScore);
      EXPECT_EQ(e.text.rfind("cells " + std::to_string(value) + " ", 0), 0u) << e.text;
      EXPECT_NE(e.board, job.board.cells);
    }
  }
  // The first leaf of the 6 x 6 start: black on (1, 3) has turned (2, 3).
  Job job = MakeJob(StartBoard(6), 0, false);
  job.settings.cellScores = true;
  const Outcome o = RunBoth(job);
  ASSERT_FALSE(o.events.empty());
  EXPECT_EQ(o.events[0].text, "progress 3");
  const auto first = std::find_if(o.events.begin(), o.events.end(),
                                  [](const Event& e) { return e.text.rfind("cells", 0) == 0; });
  ASSERT_NE(first, o.events.end());
  EXPECT_EQ(first->text, "cells 8 1,3=2 2,2=3 2,3=3 3,2=-3 3,3=3");
}

// ---------------------------------------------------------------------------
// Stopping

TEST(SearchStop, UnwindsWhenTheHostSaysStoppedAfterItsEvents) {
  struct Case {
    const char* name;
    bool trace, moveScores, cellScores;
    int32_t progressDepth;
    size_t stopAfter;       // events before Stopped() turns true
    size_t maxEventsAfter;  // events the unwinding may still raise
  };
  const std::vector<Case> cases = {
      // Stopped at the 20th progress caption: the scan ends there.
      {"progress", false, false, false, 3, 20, 0},
      // Stopped at a leaf display or its pause: nothing more is shown, not
      // even the display's pause.
      {"leaf display", false, false, true, -1, 9, 0},
      {"leaf pause", false, false, true, -1, 10, 0},
      {"move-score pause", false, true, false, -1, 6, 0},
      {"inner progress", false, false, false, 1, 40, 0},
      // Stopped at the redraw of an undone leaf move.
      {"trace redraw", true, false, false, -1, 7, 0},
      // Stopped while a move with replies to search is drawn: nothing below
      // it is searched.
      {"trace redraw of a move", true, false, false, -1, 1, 0},
  };
  for (const bool cut : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cut ? ", cut" : ", full"));
      Job job = MakeJob(StartBoard(6), 3, cut);
      job.settings.progressDepth = c.progressDepth;
      job.settings.trace = c.trace;
      job.settings.moveScores = c.moveScores;
      job.settings.cellScores = c.cellScores;
      const int64_t unstoppedLeaves = RunWith(job, nullptr).leaves;
      job.stopAfter = c.stopAfter;
      const Outcome o = RunBoth(job);
      ASSERT_GE(o.events.size(), c.stopAfter);
      EXPECT_LE(o.events.size(), c.stopAfter + c.maxEventsAfter);
      EXPECT_LT(o.leaves, unstoppedLeaves);
    }
  }
}

using test::FlagHost;
using test::QuietHost;

// Ticks of the pacer until it says stop, up to `most`.
int64_t TicksToStop(Pacer& pacer, int64_t most) {
  for (int64_t t = 1; t <= most; ++t)
    if (pacer.TickStopped()) return t;
  return -1;
}

// A limit's end that calls a function.
struct EndCall final : LimitEnd {
  explicit EndCall(std::function<bool()> f) : call(std::move(f)) {}
  bool Ended() override { return call(); }
  std::function<bool()> call;
};

// A limit stops the search after its clock reads or at its deadline, apart
// from the host's stop; its end may start another limit instead, and
// taking it back lets the search go on.
TEST(PacerLimit, StopsAtItsEndApartFromTheHost) {
  constexpr int64_t kRead = Pacer::kNodesPerClockRead;
  {
    Pacer pacer(nullptr);
    pacer.Limit(3);
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), 3 * kRead);
    EXPECT_TRUE(pacer.overBudget());
    EXPECT_FALSE(pacer.stopped());
    pacer.Unlimit();
    EXPECT_FALSE(pacer.overBudget());
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), -1) << "the limit was taken back";
  }
  {
    // The first end starts a second limit and lets the search go on.
    Pacer pacer(nullptr);
    int firstEnds = 0, secondEnds = 0;
    EndCall second([&] { return ++secondEnds > 0; });
    EndCall first([&] {
      ++firstEnds;
      pacer.Limit(2, {}, &second);
      return false;
    });
    pacer.Limit(1, {}, &first);
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), 3 * kRead);
    EXPECT_EQ(firstEnds, 1);
    EXPECT_EQ(secondEnds, 1);
    EXPECT_TRUE(pacer.overBudget());
  }
  {
    // A deadline already past ends the limit at the next clock read.
    Pacer pacer(nullptr);
    pacer.Limit(1000, std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), kRead);
    EXPECT_TRUE(pacer.overBudget());
  }
  {
    // A spell's deadline is counted from the first clock read: an empty
    // spell ends there, a long one not within many reads.
    Pacer pacer(nullptr);
    int ends = 0;
    EndCall end([&] { return ++ends > 0; });
    pacer.LimitFor(std::chrono::steady_clock::duration::zero(), &end);
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), kRead);
    EXPECT_EQ(ends, 1);
    pacer.Unlimit();
    pacer.LimitFor(std::chrono::hours(1), &end);
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), -1);
    EXPECT_EQ(ends, 1);
    pacer.Limit(1);
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), kRead) << "a new limit replaces the spell";
  }
  {
    // A host's stop during a limit is the host's, read at every flag read.
    FlagHost host;
    Pacer pacer = Pacer::AskingEveryRead(&host);
    pacer.Limit(1000);
    EXPECT_EQ(TicksToStop(pacer, 3 * Pacer::kNodesPerFlagRead), -1);
    EXPECT_EQ(host.asked, 3);
    host.stop = true;
    EXPECT_EQ(TicksToStop(pacer, 10 * kRead), Pacer::kNodesPerFlagRead);
    EXPECT_TRUE(pacer.stopped());
    EXPECT_FALSE(pacer.overBudget());
    pacer.Unlimit();
    EXPECT_TRUE(pacer.TickStopped()) << "taking the limit back leaves the host's stop";
  }
}

// A host that stops the search from its pump, as the window does when it is
// closed during a long search with nothing to show.
class StopOnPump : public QuietHost {
 public:
  void Pump() override { ++pumps; }
  bool Stopped() override { return pumps > 0; }
  int pumps = 0;
};

TEST(SearchStop, PumpOfALongSearchStopsIt) {
  std::vector<const SubtreeKernel*> kernels = {nullptr};
  if (const SubtreeKernel* k = FastKernelFor(6)) kernels.push_back(k);
  for (const SubtreeKernel* kernel : kernels) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::string(kernel ? "fast kernel" : "no kernel") + (cut ? ", cut" : ", full"));
      TestBoard b = StartBoard(6);
      const TestBoard before = b;
      StopOnPump host;
      Pacer pacer(&host);
      SearchSettings settings;
      settings.progressDepth = 20;  // progress only at the top
      int32_t cellScore[kBoardBytes] = {};
      int64_t leaves = 0;
      SearchContext ctx(b.data(), 6, 36, cellScore, &leaves, &settings);
      ctx.host = &host;
      ctx.kernel = kernel;
      ctx.pacer = &pacer;
      int32_t x, y;
      // Far more than could finish before the first pump is due.
      if (cut)
        CutSearch(ctx, 20, kBlack, x, y, -kTopBound, kTopBound);
      else
        FullSearch(ctx, 20, kBlack, x, y);
      EXPECT_EQ(host.pumps, 1);
      EXPECT_TRUE(pacer.stopped());
      EXPECT_EQ(b.cells, before.cells);
    }
  }
}

}  // namespace
}  // namespace reversi
