#include "adjustment/iteration.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "network/coordinate_list.h"
#include "textfile/format.h"

namespace geo {

namespace {

using Clock = std::chrono::steady_clock;

void AddSeconds(double* counter, Clock::time_point since) {
  if (counter != nullptr) *counter += std::chrono::duration<double>(Clock::now() - since).count();
}

// The unknowns no equation determines are removed (listed in the index file,
// the line "Sunt m ecuatii cu u necunoscute." in the report), the normal
// equations solved with every matrix dumped, and s0's line written after an
// empty line when it was formed.
// The suffixes of the matrix dumps, after the prefix.
constexpr const char* kDumpSuffixes[] = {"A", "P", "L", "AT", "ATP", "ATPL", "N", "N1",
                                         "N1S", "NN", "NNE", "NNE1", "NNN", "X", "V"};

LsqResult Solve(const std::string& base, const IterationKind& kind, const EquationStore& equations,
                const LsqOptions& options, bool writeDumps, TextFile& report, Console& console,
                LsqTimings* timings) {
  const UnknownSelection unknowns = SelectDeterminedUnknowns(equations);
  TextFile idx;
  idx.OpenRewrite(MakeFileName(base, kind.idxSuffix));
  for (int32_t t : unknowns.removed) {
    idx.WriteInt(t);
    idx.EndLine();
  }
  idx.Close();
  std::string line = "Sunt ";
  AppendInt(line, equations.Count());
  line += " ecuatii cu ";
  AppendInt(line, unknowns.kept);
  line += " necunoscute.";
  report.WriteLine(line);

  LsqResult solution;
  if (writeDumps) {
    DumpFiles dumps(base, kind.dumpPrefix, false, timings != nullptr ? &timings->dumps : nullptr);
    solution = SolveLeastSquares(equations, unknowns, options, dumps, console, timings);
  } else {
    // No matrix to show: the sparse factor, and no dump left from an earlier
    // iteration beside the new results.
    for (const char* suffix : kDumpSuffixes) {
      std::error_code ignored;
      std::filesystem::remove(MakeFileName(base, kind.dumpPrefix + suffix), ignored);
    }
    report.WriteLine("Matricele intermediare nu au fost scrise (scrierea lor este oprita).");
    solution = SolveLeastSquaresSparse(equations, unknowns, options, console);
  }
  if (solution.s0Formed) {
    report.EndLine();
    line = kind.s0Label;
    AppendFixed(line, solution.s0, 10, 5);
    report.WriteLine(line);
  }
  return solution;
}

}  // namespace

std::string EquationLine(const std::string& point, double p, double l, std::initializer_list<CoefficientText> terms) {
  std::string line = "-cu ";
  line += point;
  line += ": pij=";
  AppendFixed(line, p, 3, 7);
  line += " lij=";
  AppendFixed(line, l, 3, 7);
  for (const CoefficientText& t : terms) {
    if (t.value == 0) continue;
    line += t.label;
    AppendInt(line, t.index);
    line += ")=";
    AppendFixed(line, t.value, 5, 7);
  }
  return line;
}

void LargestCorrection::Add(double correction) {
  if (!any_ || std::fabs(correction) > std::fabs(value_)) {
    value_ = correction;
    any_ = true;
  }
}

IterationResult RunIteration(const ModuleState& state, int32_t number, const IterationKind& kind,
                             ObservationModel& model, Console& console, IterationTimings* timings) {
  const auto start = Clock::now();
  const std::string& base = state.baseName;
  IterationResult result;
  result.number = number;
  result.network = state.network;
  Network& network = result.network;

  // The inputs are read before the report is touched.
  model.ApplyPreviousCorrections(network);
  LoadCoordinateList(network, MakeFileName(base, ".PRO"));
  if (state.constrainedAdjustment == 1) LoadCoordinateList(network, MakeFileName(base, ".REP"));

  TextFile report;
  report.OpenAppend(MakeFileName(base, ".RAP"));
  report.EndLine();
  report.EndLine();
  report.WriteLine(kind.headerRule);
  report.WriteLine(kind.titleBefore + FormatInt(number) + kind.titleAfter);
  report.WriteLine(kind.headerRule);

  const auto equationsStart = Clock::now();
  const EquationStore equations = model.FormEquations(network);
  model.WriteEquations(network, report);
  result.equations = equations.Count();
  AddSeconds(timings != nullptr ? &timings->equations : nullptr, equationsStart);

  const auto solveStart = Clock::now();
  LsqOptions options = model.SolutionOptions(network);
  // The statistics need a Q a^T of every equation.
  options.wantCofactor = true;
  const auto entries = EquationCofactorEntries(equations);
  options.cofactorEntries.insert(options.cofactorEntries.end(), entries.begin(), entries.end());
  result.solution = Solve(base, kind, equations, options, state.writeDumps, report, console,
                          timings != nullptr ? &timings->lsq : nullptr);
  AddSeconds(timings != nullptr ? &timings->solve : nullptr, solveStart);
  result.solved = result.solution.solved;
  if (!result.solved) {
    report.Close();  // the report keeps what was written; no corrections
    AddSeconds(timings != nullptr ? &timings->total : nullptr, start);
    return result;
  }

  const auto resultsStart = Clock::now();
  result.success = model.TakeSolution(network, result.solution);
  model.WriteCheck(network, report);
  report.EndLine();
  report.WriteLine(result.success ? "COMPENSAREA A FOST FACUTA CU SUCCES !" : "SUNT ERORI LA COMPENSARE !");
  model.WriteResults(network, result.solution, report);
  model.WriteLists(network, base);
  AddSeconds(timings != nullptr ? &timings->results : nullptr, resultsStart);
  result.message = model.WriteClosing(network, report);
  result.tests =
      TestAdjustment(equations, model.EquationObservations(), result.solution, model.AprioriUnitWeight());
  WriteTests(result.tests, network, report);
  model.WritePointPrecision(network, result.solution, result.tests, report, MakeFileName(base, kind.pointsSuffix));
  WriteObservationFile(result.tests, network, MakeFileName(base, kind.observationsSuffix));
  const std::string summary = TestsSummaryLine(result.tests);
  result.message += "\r\n" + summary;
  console.WriteLine(model.ConvergenceLine(network));
  console.WriteLine(summary);
  report.Close();
  AddSeconds(timings != nullptr ? &timings->total : nullptr, start);
  return result;
}

IterationResult RunNextIteration(ModuleState& state, int32_t& count, const IterationKind& kind,
                                 ObservationModel& model, Console& console, IterationTimings* timings) {
  IterationResult result = RunIteration(state, count + 1, kind, model, console, timings);
  count = result.number;
  state.errorFlag = result.solved ? 0 : 1;
  state.network = std::move(result.network);
  return result;
}

}  // namespace geo
