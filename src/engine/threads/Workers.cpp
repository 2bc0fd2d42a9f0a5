#include "engine/threads/Workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace reversi {
namespace {

std::atomic<int64_t> workersStarted{0};
std::atomic<int64_t> workersLive{0};

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body) {
  workersStarted.fetch_add(1);
  workersLive.fetch_add(1);
  thread_ = std::thread(std::move(body));
}

WorkerThread::~WorkerThread() { Join(); }

WorkerThread::WorkerThread(WorkerThread&& other) noexcept : thread_(std::move(other.thread_)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    Join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void WorkerThread::Join() {
  if (!thread_.joinable()) return;
  thread_.join();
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

bool PumpPacer(Pacer* pacer) {
  for (uint32_t i = 0; i < Pacer::kNodesPerClockRead; ++i)
    if (pacer->TickStopped()) return true;
  return pacer->stopped();
}

}  // namespace reversi
