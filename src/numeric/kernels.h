#pragma once
// Building blocks of the fast matrix operations (not part of the interface).
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

#include "numeric/matrix.h"

// A kernel marked so is also built for AVX2 and the build is chosen at run
// time where the processor has it: the same IEEE multiplications and
// additions element by element, only more at once (no fused multiply-add,
// which AVX2 does not include), so the results are the same bits. Not under
// the address or thread sanitizer, which do not get along with the run-time
// choice.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define GEO_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define GEO_WIDE_VECTORS
#endif

namespace geo::detail {

// The row that replaces a pivot below the threshold: the first row below k
// whose element in column k exceeds it strictly (not the largest); -1 when
// there is none and the matrix is singular.
inline int32_t ReplacementRow(const Matrice& w, int32_t k) {
  for (int32_t i = k + 1; i < w.rows; ++i) {
    if (std::fabs(w(i, k)) > PIVOT_EPSILON) return i;
  }
  return -1;
}

// True when no element is an infinity or a NaN. Integer bit tests, so the
// loop vectorises: e + 1 reaches 0x800 only for the all-ones exponent.
inline bool AllFinite(const double* p, std::ptrdiff_t n) {
  uint64_t acc = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    uint64_t bits;
    std::memcpy(&bits, p + i, sizeof bits);
    acc |= ((bits >> 52) & 0x7ff) + 1;
  }
  return (acc & 0x800) == 0;
}

// Below this many element operations a second thread costs more than it saves.
constexpr double kParallelWork = 2.0e5;

// Runs body(begin, end) over [0, count): in two halves on two threads when
// the work is large enough. The body must not throw.
template <class Body>
void SplitRange(int32_t count, double work, Body&& body) {
  if (count < 2 || work < kParallelWork || std::thread::hardware_concurrency() < 2) {
    body(0, count);
    return;
  }
  const int32_t mid = count / 2;
  std::thread second;
  try {
    second = std::thread([&body, mid, count] { body(mid, count); });
  } catch (...) {
    body(0, count);  // no thread to be had: do it all here
    return;
  }
  body(0, mid);
  second.join();
}

// Runs body(item, worker) for every item of [0, count), on two threads
// (workers 0 and 1) when the work is large enough: each thread takes the next
// item not yet taken, so a thread that gets less of the processor (the dump
// writer, other programs) simply does fewer. The body must not throw.
template <class Body>
void ShareItems(int32_t count, double work, Body&& body) {
  auto run = [&body, count](std::atomic<int32_t>& next, int worker) {
    for (int32_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      if constexpr (std::is_invocable_v<Body&, int32_t, int>) {
        body(i, worker);
      } else {
        body(i);
      }
    }
  };
  std::atomic<int32_t> next{0};
  if (count < 2 || work < kParallelWork || std::thread::hardware_concurrency() < 2) {
    run(next, 0);
    return;
  }
  std::thread second;
  try {
    second = std::thread([&run, &next] { run(next, 1); });
  } catch (...) {
    run(next, 0);  // no thread to be had: do it all here
    return;
  }
  run(next, 0);
  second.join();
}

}  // namespace geo::detail
