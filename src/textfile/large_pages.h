#pragma once
#include <cstddef>

namespace geo {

// Asks the system to back a large block, not yet written, with large pages
// (2 MB; Linux's transparent huge pages in their "madvise" mode): filled
// from the start it then costs a page fault per 2 MB rather than per 4 KB,
// which on a network of tens of thousands of points is most of the time of
// filling it (a factor, the normal equations, the equations, the tables).
// Only advice: the contents are untouched, and a small block or a system
// without such pages is left as it is.
void AdviseLargePages(void* data, size_t bytes);

// The same for a block just allocated, and for what the heap grew by to
// hold it. The program's operator new and CHOLMOD's allocations call it.
void AdviseNewBlock(void* data, size_t bytes);

// reserve(n), the new storage so advised.
template <class Container>
void ReserveLarge(Container& c, size_t n) {
  c.reserve(n);
  AdviseLargePages(c.data(), c.capacity() * sizeof(*c.data()));
}

}  // namespace geo
