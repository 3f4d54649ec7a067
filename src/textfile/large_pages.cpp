#include "textfile/large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace geo {

void AdviseLargePages(void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr size_t kWorthAdvising = size_t{8} << 20;  // a few large pages at least
  if (data == nullptr || bytes < kWorthAdvising) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t last = (start + bytes) / page * page;
  // A refusal (no such pages here) changes nothing.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace geo
