#include "engine/threads/Workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace reversi {

// What a WorkerThread's body and its Join share.
struct WorkerDone {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
};

namespace {

std::atomic<int64_t> workersStarted{0};
std::atomic<int64_t> workersLive{0};

// The threads behind every WorkerThread. A thread whose piece of work has
// returned parks until it is given the next one, so that a search hands its
// work to threads that are already there: starting a thread, and above all
// ending it (its stack given back, which stops every core the process runs
// on), cost a short search about a millisecond. Each parked thread waits on
// its own condition, so a piece of work wakes exactly one thread.
class ThreadPool {
 public:
  ThreadPool() = default;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Runs job on a parked thread, or on a new one when none is parked, and
  // marks done once the thread is parked again, so that work handed out
  // after a join finds it there.
  void Run(std::function<void()> job, std::shared_ptr<WorkerDone> done) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = nullptr;
    if (!parked_.empty()) {
      slot = parked_.back();
      parked_.pop_back();
    } else {
      slots_.push_back(std::make_unique<Slot>());
      slot = slots_.back().get();
      std::thread([this, slot] { Serve(*slot); }).detach();
    }
    slot->job = std::move(job);
    slot->done = std::move(done);
    slot->wake.notify_one();
  }

 private:
  struct Slot {
    std::function<void()> job;
    std::shared_ptr<WorkerDone> done;
    std::condition_variable wake;
  };

  void Serve(Slot& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      slot.wake.wait(lock, [&] { return static_cast<bool>(slot.job); });
      std::function<void()> job = std::move(slot.job);
      std::shared_ptr<WorkerDone> done = std::move(slot.done);
      slot.job = nullptr;
      lock.unlock();
      job();
      job = nullptr;  // what it holds goes before the join returns
      lock.lock();
      parked_.push_back(&slot);
      lock.unlock();
      {
        std::lock_guard<std::mutex> doneLock(done->mutex);
        done->done = true;
        done->changed.notify_all();
      }
      done.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> parked_;
};

// Never destroyed: its threads stay parked until the process ends, with
// the tables they keep (which outlive the program's other statics that way).
ThreadPool& Pool() {
  static ThreadPool* const pool = new ThreadPool;
  return *pool;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body) : done_(std::make_shared<WorkerDone>()) {
  workersStarted.fetch_add(1);
  workersLive.fetch_add(1);
  Pool().Run(std::move(body), done_);
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept : done_(std::move(other.done_)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    Join();
    done_ = std::move(other.done_);
  }
  return *this;
}

void WorkerThread::JoinStarted() {
  {
    std::unique_lock<std::mutex> lock(done_->mutex);
    done_->changed.wait(lock, [&] { return done_->done; });
  }
  done_.reset();
  workersLive.fetch_sub(1);
}

WorkerCounts CountWorkers() { return {workersStarted.load(), workersLive.load()}; }

bool ParseThreads(const char* text, int32_t& threads) {
  if (!text || !*text) return false;
  int32_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > kMaxThreads) return false;
  }
  if (value < 1) return false;
  threads = value;
  return true;
}

int32_t DefaultThreads() {
  int32_t threads = 0;
  if (ParseThreads(std::getenv("REVERSI_THREADS"), threads)) return threads;
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware == 0) return 1;
  return hardware > static_cast<unsigned>(kMaxThreads) ? kMaxThreads : static_cast<int32_t>(hardware);
}

void ParallelFor(int32_t threads, int32_t count, const std::function<void(int32_t)>& body,
                 const std::function<void()>& whileWaiting) {
  if (count <= 0) return;
  if (threads < 1) threads = 1;
  if (threads > kMaxThreads) threads = kMaxThreads;
  const bool callerWorks = !whileWaiting;
  if (callerWorks && (threads == 1 || count == 1)) {
    for (int32_t i = 0; i < count; ++i) body(i);
    return;
  }

  std::atomic<int32_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  int32_t running = 0;
  auto work = [&] {
    for (int32_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(i);
  };
  auto worker = [&] {
    work();
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) finished.notify_all();
  };

  const int32_t spawned = std::min(callerWorks ? threads - 1 : threads, count);
  std::vector<WorkerThread> pool;
  pool.reserve(spawned);
  running = spawned;
  for (int32_t t = 0; t < spawned; ++t) pool.emplace_back(worker);
  if (callerWorks) {
    work();
  } else {
    std::unique_lock<std::mutex> lock(mutex);
    while (running != 0) {
      if (finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return running == 0; })) break;
      lock.unlock();
      whileWaiting();
      lock.lock();
    }
  }
  for (WorkerThread& t : pool) t.Join();
}

void LockBriefly(std::unique_lock<std::mutex>& lock) {
  if (lock.try_lock()) return;  // most of the time: no clock read
  // About as long as a sleeping thread takes to wake; the clock is read
  // once every few tries.
  constexpr auto kTrying = std::chrono::microseconds(50);
  constexpr int kTriesPerClockRead = 16;
  const auto start = std::chrono::steady_clock::now();
  do {
    for (int i = 0; i < kTriesPerClockRead; ++i) {
      if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() - start < kTrying);
  lock.lock();
}

bool PumpPacer(Pacer* pacer) {
  for (uint32_t i = 0; i < Pacer::kNodesPerClockRead; ++i)
    if (pacer->TickStopped()) return true;
  return pacer->stopped();
}

}  // namespace reversi
