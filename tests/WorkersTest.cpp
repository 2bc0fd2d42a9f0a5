// The searches' thread count and the spreading of work over threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Workers.h"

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

}  // namespace
}  // namespace reversi
