#pragma once
#include <cstdint>

#include "numeric/lsq.h"

namespace geo::reference {

// The least-squares solver with every matrix dense, the straightforward
// products and inverse, and every file written in line: the form the fast
// solver must match bit for bit and byte for byte.
LsqResult SolveLeastSquares(const EquationStore& equations, const LsqOptions& options, TextFile& report,
                            Console& console, int32_t& errorFlag);

}  // namespace geo::reference
