#pragma once
#include <string>

#include "numeric/lsq.h"
#include "textfile/console.h"
#include "textfile/textfile.h"

namespace geo {

// The least-squares step of an iteration: the undetermined unknowns removed
// (listed in the index file, "Sunt m ecuatii cu u necunoscute." in the
// report), the normal equations solved with every matrix dumped, and s0's
// report line after an empty line when it was formed.
struct SolutionStep {
  std::string baseName;
  std::string dumpPrefix;  // "." or ".1"
  std::string idxSuffix;   // ".IDX" or ".1IDX"
  std::string s0Label;     // "Abaterea standard a unitatii de pondere 2D: s0="
};
LsqResult RunSolutionStep(const SolutionStep& step, const EquationStore& equations, const LsqOptions& options,
                          TextFile& report, Console& console, LsqTimings* timings);

}  // namespace geo
