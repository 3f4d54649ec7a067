/*
 * Runs the least-squares step of an iteration. It picks the unknowns that the equations determine,
 * rewrites the index file with the removed ones and reports the equation and unknown counts. It
 * then solves with every matrix dumped, and writes s0's line after an empty line only when the
 * solver formed s0.
 */
#include "adjustment/solution_step.h"

#include "textfile/format.h"

namespace geo {

LsqResult RunSolutionStep(const SolutionStep& step, const EquationStore& equations, const LsqOptions& options,
                          TextFile& report, Console& console, LsqTimings* timings) {
  const UnknownSelection unknowns = SelectDeterminedUnknowns(equations);
  {
    // The block closes the index file before the solve begins, so the file is complete whatever
    // the solver does.
    TextFile idx;
    idx.OpenRewrite(MakeFileName(step.baseName, step.idxSuffix));
    for (int32_t t : unknowns.removed) {
      idx.WriteInt(t);
      idx.EndLine();
    }
    idx.Close();
  }
  std::string line = "Sunt ";
  AppendInt(line, equations.Count());
  line += " ecuatii cu ";
  AppendInt(line, unknowns.kept);
  line += " necunoscute.";
  report.WriteLine(line);

  DumpFiles dumps(step.baseName, step.dumpPrefix, false, timings != nullptr ? &timings->dumps : nullptr);
  LsqResult result = SolveLeastSquares(equations, unknowns, options, dumps, console, timings);
  if (result.s0Formed) {
    report.EndLine();
    line = step.s0Label;
    AppendFixed(line, result.s0, 10, 5);
    report.WriteLine(line);
  }
  return result;
}

}  // namespace geo
