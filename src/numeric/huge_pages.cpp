#include "numeric/huge_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace geo {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

std::uintptr_t Up(std::uintptr_t a) { return (a + kHugePage - 1) & ~(kHugePage - 1); }
std::uintptr_t Down(std::uintptr_t a) { return a & ~(kHugePage - 1); }

void Advise(std::uintptr_t begin, std::uintptr_t end) {
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The heap's end up to which huge pages were asked for.
std::atomic<std::uintptr_t> heapAdvised{0};

// The heap grows in steps of 16 MB, asked for huge pages as it grows; blocks
// under 32 MB come from it and go back to it, so that a click reuses the
// pages of the one before rather than having the kernel clear new ones.
struct HeapTuning {
  HeapTuning() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
  }
};
const HeapTuning heapTuning;

}  // namespace

void AskHugePages(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::uintptr_t advised = heapAdvised.load(std::memory_order_relaxed);
  if (top > advised + kHugePage &&
      heapAdvised.compare_exchange_strong(advised, top, std::memory_order_relaxed)) {
    // The part the heap grew by; its first use comes after this.
    Advise(Up(advised != 0 ? advised : top), Down(top));
  }
  if (bytes < kHugePage) return;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block);
  Advise(Up(begin), Down(begin + bytes));
}

}  // namespace geo

// Every allocation of the program goes through it. Not under the address
// sanitizer, which keeps operator new to itself to pair it with delete.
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
  geo::AskHugePages(block, bytes);
  return block;
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif
