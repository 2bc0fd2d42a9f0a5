// Threads for the searches: how many to use, and a way to spread a batch
// of independent pieces of work over them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/Engine.h"

namespace reversi {

// The most threads a search takes, whatever it is asked for.
constexpr int32_t kMaxThreads = 256;

// Reads a thread count, a whole number from 1 to kMaxThreads; false on
// anything else.
bool ParseThreads(const char* text, int32_t& threads);

// The number of threads the searches use unless told otherwise: the value
// of the environment variable REVERSI_THREADS when it is a valid count,
// otherwise every hardware thread of the machine.
int32_t DefaultThreads();

// Runs body(i) for every i from 0 to count - 1 on up to `threads` threads
// and returns when every call has returned. Indices are handed out in
// increasing order, each to the first thread that is free.
//
// Without whileWaiting the calling thread is one of the threads. With it,
// the calling thread runs no body itself: it calls whileWaiting about every
// 10 ms until all are done, so that a window can keep handling its events.
void ParallelFor(int32_t threads, int32_t count, const std::function<void(int32_t)>& body,
                 const std::function<void()>& whileWaiting = {});

// While workers search, the calling thread's share of keeping its host
// going: one reading of the pacer's clock, which lets the host's events run
// when the interval has passed. True when the search must stop.
bool PumpPacer(Pacer* pacer);

// Takes a lock that other threads hold only for a few microseconds at a
// time: it tries for a while before it sleeps on it. A thread that sleeps
// on a lock wakes up late, tens of microseconds after the lock came free
// on a virtual machine, which is more than the holder kept it.
void LockBriefly(std::unique_lock<std::mutex>& lock);

struct WorkerDone;

// A thread of the searches. Every piece of work the engine runs beside the
// calling thread is one of these, so that the program keeps its own count
// of them: started counts every one begun, live those begun and not yet
// joined. Join it (or let it be destroyed, which joins) before the call
// that started it returns. The body runs on a thread of the program's own
// that is kept, parked, once the body has returned, for the next one.
class WorkerThread {
 public:
  WorkerThread() = default;
  explicit WorkerThread(std::function<void()> body);
  ~WorkerThread() { Join(); }
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Waits until the body has returned.
  void Join() {
    if (done_) JoinStarted();
  }

 private:
  void JoinStarted();
  std::shared_ptr<WorkerDone> done_;
};

// The engine's own record of its threads: how many were ever started, and
// how many are started and not yet joined. A search that returns leaves the
// live count where it found it.
struct WorkerCounts {
  int64_t started;
  int64_t live;
};
WorkerCounts CountWorkers();

}  // namespace reversi
