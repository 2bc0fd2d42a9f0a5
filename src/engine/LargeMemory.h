// Zeroed memory for the kernels' position tables, megabytes at a time.
//
// The memory comes straight from the system, so it is zero without being
// written, and a page costs something only when a search first touches it.
// Where the system has them, it is backed by large pages: a table of 16 MB
// is then a few pages rather than thousands, which saves both the faults of
// a fresh thread's first search and the address misses of every look-up
// that follows.
//
// (Only declared here: this header is read by every kernel build, and the
// code behind it is the same for all of them.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace reversi {

class LargeWords {
 public:
  LargeWords() = default;
  // count words of zero; throws std::bad_alloc when the system has no
  // memory to give.
  explicit LargeWords(size_t count);
  ~LargeWords();
  LargeWords(LargeWords&& other) noexcept;
  LargeWords& operator=(LargeWords&& other) noexcept;
  LargeWords(const LargeWords&) = delete;
  LargeWords& operator=(const LargeWords&) = delete;

  uint64_t* data() const { return words_; }
  size_t size() const { return count_; }

 private:
  void Release();
  uint64_t* words_ = nullptr;
  size_t count_ = 0;
  void* mapping_ = nullptr;
  size_t mappingBytes_ = 0;
};

}  // namespace reversi
