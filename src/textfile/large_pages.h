#pragma once
#include <cstddef>

namespace geo {

// Asks the system to back a block just allocated, not yet written, and
// what the heap grew by to hold it, with large pages (2 MB; Linux's
// transparent huge pages in their "madvise" mode): filled from the start it
// then costs a page fault per 2 MB rather than per 4 KB, which on a network
// of tens of thousands of points is most of the time of filling it (a
// factor, the normal equations, the equations, the tables). Only advice: the
// contents are untouched, and a small block or a system without such pages
// is left as it is. The program's operator new and CHOLMOD's allocations
// call it.
void AdviseNewBlock(void* data, size_t bytes);

}  // namespace geo
