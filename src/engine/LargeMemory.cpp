#include "engine/LargeMemory.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace reversi {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t RoundUp(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

LargeWords::LargeWords(size_t count) {
  if (count == 0) return;
  const size_t bytes = count * sizeof(uint64_t);
  // One large page more than asked, so that the words can start on a
  // large-page boundary.
  const size_t length = RoundUp(bytes) + kLargePage;
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
  words_ = reinterpret_cast<uint64_t*>(aligned);
  count_ = count;
  mapping_ = start;
  mappingBytes_ = length;
#ifdef MADV_HUGEPAGE
  // Only advice: without large pages the memory works the same.
  madvise(words_, RoundUp(bytes), MADV_HUGEPAGE);
#endif
}

LargeWords::~LargeWords() { Release(); }

LargeWords::LargeWords(LargeWords&& other) noexcept { *this = std::move(other); }

LargeWords& LargeWords::operator=(LargeWords&& other) noexcept {
  if (this != &other) {
    Release();
    std::swap(words_, other.words_);
    std::swap(count_, other.count_);
    std::swap(mapping_, other.mapping_);
    std::swap(mappingBytes_, other.mappingBytes_);
  }
  return *this;
}

void LargeWords::Release() {
  if (mapping_) munmap(mapping_, mappingBytes_);
  words_ = nullptr;
  count_ = 0;
  mapping_ = nullptr;
  mappingBytes_ = 0;
}

}  // namespace reversi
