// The searches' thread count, the spreading of work over threads, and the
// memory of the tables that the threads keep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/LargeMemory.h"
#include "engine/threads/Workers.h"

namespace reversi {
namespace {

TEST(Workers, ParsesThreadCounts) {
  const struct {
    const char* text;
    bool ok;
    int32_t threads;
  } cases[] = {
      {"1", true, 1},    {"8", true, 8},   {"256", true, 256},        {"0", false, 0},
      {"257", false, 0}, {"", false, 0},   {"-2", false, 0},          {"+2", false, 0},
      {"2 ", false, 0},  {"4x", false, 0}, {"99999999999", false, 0}, {nullptr, false, 0},
  };
  for (const auto& c : cases) {
    int32_t threads = -7;
    EXPECT_EQ(ParseThreads(c.text, threads), c.ok) << (c.text ? c.text : "(null)");
    EXPECT_EQ(threads, c.ok ? c.threads : -7) << (c.text ? c.text : "(null)");
  }
}

TEST(Workers, DefaultThreadsFollowsTheEnvironment) {
  ASSERT_EQ(setenv("REVERSI_THREADS", "3", 1), 0);
  EXPECT_EQ(DefaultThreads(), 3);
  ASSERT_EQ(setenv("REVERSI_THREADS", "many", 1), 0);
  const int32_t all = DefaultThreads();
  unsetenv("REVERSI_THREADS");
  EXPECT_EQ(DefaultThreads(), all);
  EXPECT_GE(all, 1);
}

// Every index runs exactly once, whatever the thread count, with the
// caller working or waiting.
TEST(Workers, EveryIndexRunsOnce) {
  for (int32_t threads : {1, 2, 8, 40}) {
    for (bool wait : {false, true}) {
      for (int32_t count : {0, 1, 3, 97}) {
        std::vector<std::atomic<int>> runs(count);
        std::atomic<int> waits{0};
        std::function<void()> whileWaiting;
        if (wait) whileWaiting = [&] { ++waits; };
        ParallelFor(
            threads, count,
            [&](int32_t i) {
              ++runs[i];
              if (wait && i == 0) {
                // Runs until the waiting caller has been called at least
                // once (or a long time has passed, for the check to fail).
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (waits.load() == 0 && std::chrono::steady_clock::now() < until) {
                  std::this_thread::yield();
                }
              }
            },
            whileWaiting);
        for (int32_t i = 0; i < count; ++i) {
          EXPECT_EQ(runs[i].load(), 1) << "threads " << threads << " wait " << wait << " index " << i;
        }
        if (wait && count > 0) {
          EXPECT_GE(waits.load(), 1) << "threads " << threads;
        }
      }
    }
  }
}

// Worker threads run their bodies side by side, as many as are started at
// once, and a body started after others were joined runs on one of the
// threads kept from them rather than on a new one.
TEST(Workers, BodiesRunSideBySideOnThreadsThatAreKept) {
  constexpr int kAtOnce = 12;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const WorkerCounts before = CountWorkers();
    std::atomic<int> arrived{0};
    std::atomic<int> metAll{0};
    std::atomic<int> onKeptThread{0};
    {
      std::vector<WorkerThread> team;
      for (int i = 0; i < kAtOnce; ++i) {
        team.emplace_back([&] {
          // A new thread starts this at zero.
          thread_local int bodiesHere = 0;
          if (++bodiesHere > 1) ++onKeptThread;
          // Waits until every body is running (or a long time has passed,
          // for the check to fail): bodies run one after the other would
          // never meet.
          ++arrived;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (arrived.load() < kAtOnce && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
          if (arrived.load() == kAtOnce) ++metAll;
        });
      }
      EXPECT_EQ(CountWorkers().live, before.live + kAtOnce);
      for (WorkerThread& t : team) t.Join();
      EXPECT_EQ(CountWorkers().live, before.live);
    }
    EXPECT_EQ(metAll.load(), kAtOnce);
    EXPECT_EQ(CountWorkers().started, before.started + kAtOnce);
    // The threads of the round before are parked and take every body.
    if (round > 0) {
      EXPECT_EQ(onKeptThread.load(), kAtOnce) << "bodies ran on new threads";
    }
  }
}

// The lock that the search's threads take between their searches: while
// another thread holds it, long past the tries before sleeping, it is not
// taken; and threads that take it for a moment each, many times at once,
// never hold it together.
TEST(Workers, LockBrieflyTakesTheLockOnlyWhenItIsFree) {
  std::mutex mutex;
  std::unique_lock<std::mutex> held(mutex);
  std::atomic<bool> letGo{false};
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    LockBriefly(lock);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_TRUE(letGo.load()) << "taken while held";
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken.load());
  letGo = true;
  held.unlock();
  waiter.join();
  EXPECT_TRUE(taken.load());

  constexpr int kThreads = 4;
  constexpr int kTimes = 20000;
  int64_t count = 0;  // counted only under the lock
  std::vector<std::thread> team;
  for (int t = 0; t < kThreads; ++t) {
    team.emplace_back([&] {
      for (int i = 0; i < kTimes; ++i) {
        std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
        LockBriefly(lock);
        ++count;
      }
    });
  }
  for (std::thread& t : team) t.join();
  EXPECT_EQ(count, int64_t{kThreads} * kTimes);
}

// The tables take their memory zeroed and fill it at random places; a
// fresh block must read zero everywhere, hold what is written to its last
// word, and pass whole from one owner to the next.
TEST(LargeMemory, GivesZeroedWordsThatMoveWithTheirOwner) {
  for (size_t count : {size_t{2}, size_t{4096}, (size_t{16} << 20) / 8 + 3}) {
    SCOPED_TRACE(count);
    LargeWords words(count);
    ASSERT_NE(words.data(), nullptr);
    ASSERT_EQ(words.size(), count);
    size_t nonzero = 0;
    for (size_t i = 0; i < count; ++i) nonzero += words.data()[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    words.data()[0] = 1;
    words.data()[count - 1] = 0x123456789ABCDEF0ULL;
    LargeWords taken(std::move(words));
    EXPECT_EQ(words.data(), nullptr);
    EXPECT_EQ(words.size(), 0u);
    ASSERT_EQ(taken.size(), count);
    EXPECT_EQ(taken.data()[count - 1], 0x123456789ABCDEF0ULL);
    LargeWords other(8);
    other = std::move(taken);
    EXPECT_EQ(other.size(), count);
    EXPECT_EQ(other.data()[0], 1u);
  }
}

}  // namespace
}  // namespace reversi
