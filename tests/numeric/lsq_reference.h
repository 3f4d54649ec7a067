#pragma once
#include <string>

#include "numeric/lsq.h"

namespace geo::reference {

// The least-squares solver with every matrix dense, the straightforward
// products and inverse, and every dump file <base><prefix><suffix> written in
// line: the form the fast solver must match bit for bit and byte for byte.
LsqResult SolveLeastSquares(const EquationStore& equations, const UnknownSelection& unknowns,
                            const LsqOptions& options, const std::string& baseName, const std::string& prefix,
                            Console& console);

}  // namespace geo::reference
