#pragma once
#include <cstddef>

namespace geo {

// Asks the kernel to back a large block with huge pages (2 MB) where it can
// (transparent huge pages in "madvise" mode): a 50,000-point network's
// factor and normal equations take hundreds of megabytes, and one page
// fault per 4 KB of them costs a second of a click. Smaller blocks, and a
// kernel that says no, are left as they are.
void AskHugePages(void* block, std::size_t bytes);

}  // namespace geo
