#include "textfile/large_pages.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#endif

namespace geo {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

#if defined(__linux__)
// The heap's end up to which large pages were asked for.
std::atomic<uintptr_t> heapAdvised{0};

// The heap grows in steps of 16 MB, each asked for large pages as it comes;
// blocks under 32 MB come from it and go back to it, so that a click reuses
// the pages of the one before rather than having the kernel clear new ones.
struct HeapTuning {
  HeapTuning() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
  }
};
const HeapTuning heapTuning;
#endif

void AdviseRange(uintptr_t first, uintptr_t last) {
#if defined(MADV_HUGEPAGE)
  // Whole large pages only; a refusal (no such pages here) changes nothing.
  first = (first + kLargePage - 1) & ~(kLargePage - 1);
  last &= ~(kLargePage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)first;
  (void)last;
#endif
}

}  // namespace

void AdviseNewBlock(void* data, size_t bytes) {
#if defined(__linux__)
  const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
  uintptr_t advised = heapAdvised.load(std::memory_order_relaxed);
  if (top > advised + kLargePage && heapAdvised.compare_exchange_strong(advised, top, std::memory_order_relaxed)) {
    // What the heap grew by; the block in it is not written yet.
    AdviseRange(advised != 0 ? advised : top, top);
  }
#endif
  if (data == nullptr || bytes < kLargePage) return;
  const auto start = reinterpret_cast<uintptr_t>(data);
  AdviseRange(start, start + bytes);
}

}  // namespace geo

// Every allocation of the program goes through AdviseNewBlock. Not under the
// address sanitizer, which keeps operator new to itself to pair it with
// delete.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_KEEP_OPERATOR_NEW 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_KEEP_OPERATOR_NEW 1
#endif

#ifndef VELMORA_KEEP_OPERATOR_NEW
void* operator new(std::size_t bytes) {
  void* block = std::malloc(bytes != 0 ? bytes : 1);
  if (block == nullptr) throw std::bad_alloc();
  geo::AdviseNewBlock(block, bytes);
  return block;
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif
