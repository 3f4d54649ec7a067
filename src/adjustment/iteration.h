#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "adjustment/statistics.h"
#include "network/module_state.h"
#include "numeric/lsq.h"
#include "textfile/console.h"
#include "textfile/output_files.h"
#include "textfile/report_text.h"
#include "textfile/textfile.h"

namespace geo {

// Where one iteration spends its time (seconds), for the benchmarks.
struct IterationTimings {
  double equations = 0;  // forming the equations
  LsqTimings lsq;
  double solve = 0;    // the whole least-squares step
  double results = 0;  // check, results, lists
  double total = 0;
};

// The largest of some corrections by absolute value, with its sign (the first
// of equal ones); -100000 when there is none.
class LargestCorrection {
 public:
  void Add(double correction);
  double Value() const { return any_ ? value_ : -100000.0; }

 private:
  bool any_ = false;
  double value_ = 0;
};

// A coefficient as an equation's report line shows it: " a(" + index + ")=" + value.
struct CoefficientText {
  const char* label;  // " a(" or " b("
  int64_t index;      // the unknown's index
  double value;
};
// "-cu <point>: pij=<p> lij=<l>" followed by the coefficients that are not 0.
std::string EquationLine(const std::string& point, double p, double l, std::initializer_list<CoefficientText> terms);

// A check section: after its heading each station's line "Statia <name>",
// then, for each of its checked sightings (which name their `point`),
// "-Statia <point>" and the lines writeLines writes for it.
template <class Checked, class WriteLines>
void WriteCheckSection(const Network& network, std::string_view title, const std::vector<std::vector<Checked>>& check,
                       TextFile& report, WriteLines writeLines) {
  WriteHeading(report, title);
  for (int32_t i = 0; i < network.Count(); ++i) {
    report.WriteLine("Statia " + network[i].name);
    for (const Checked& c : check[static_cast<size_t>(i)]) {
      report.WriteLine("-Statia " + network[c.point].name);
      writeLines(c);
    }
  }
}

// The parts of an iteration that depend on what is observed: the plane
// adjustment's directions and distances, the height adjustment's height
// differences. An iteration first computes (the equations, the solution,
// the check), each step keeping what it found in the model, then the
// writers turn that into the report sections and the files.
class ObservationModel {
 public:
  virtual ~ObservationModel() = default;
  // The observation equations at the network's current coordinates (the
  // plane model orients the setups first, which the network keeps).
  virtual EquationStore FormEquations(Network& network) = 0;
  virtual LsqOptions SolutionOptions(const Network& network) const = 0;
  // Takes the solution's corrections and checks every observation against
  // them; true when the check passes.
  virtual bool TakeSolution(const Network& network, const LsqResult& solution) = 0;
  // The network as the iteration leaves it: its corrections added, the
  // coordinates as the coordinate list holds them.
  virtual void ApplyCorrections(Network& network) const = 0;

  virtual void WriteEquations(const Network& network, TextFile& report) const = 0;
  virtual void WriteCheck(const Network& network, TextFile& report) const = 0;
  virtual void WriteResults(const Network& network, const LsqResult& solution, TextFile& report) const = 0;
  // The coordinate lists the iteration rewrites, as files of the
  // transaction; returns the digest of <base>.PRO as written.
  virtual std::string WriteLists(const Network& network, const std::string& baseName, OutputFiles& files) const = 0;
  // The closing lines of the report; returns the message box's text.
  virtual std::string WriteClosing(const Network& network, TextFile& report) const = 0;
  // The line that tells whether the iterations have settled (the largest
  // correction of the coordinates or heights), for the console.
  virtual std::string ConvergenceLine(const Network& network) const = 0;

  // The statistics: what each equation observes (in the equations' order),
  // whether the unit weight has the a priori value 1, and the points'
  // precision (its report lines and its file).
  virtual std::vector<Observation> EquationObservations() const = 0;
  virtual bool AprioriUnitWeight() const = 0;
  virtual void WritePointPrecision(const Network& network, const LsqResult& solution, const AdjustmentTests& tests,
                                   TextFile& report, TextFile& file) const = 0;
  // The unknown of that index, for a message: "coordonata x a punctului S1".
  virtual std::string UnknownName(const Network& network, int32_t unknown) const = 0;
  // Some observation joins two points with coordinates (its equation may
  // have no unknown: both points fixed).
  virtual bool Observed() const = 0;
  // The points a solved iteration leaves without a result (no coordinates,
  // or a position its observations do not fix), for the console; none
  // unless the model says.
  virtual std::vector<std::string> UndeterminedLines(const Network& /*network*/,
                                                     const LsqResult& /*solution*/) const {
    return {};
  }
};

// Names joined for a message: "A, B si C"; past `most` of them, "A, B, ...
// si inca N".
std::string NameList(const std::vector<std::string>& names, size_t most);

// The fixed parts of one kind of iteration.
struct IterationKind {
  std::string headerRule;   // "===============" (plane), 18 of them (heights)
  std::string titleBefore;  // "=  Iteratia 2D " + number + " ="
  std::string titleAfter;
  std::string dumpPrefix;  // "." or ".1": <base>.A, <base>.1A, ...
  std::string idxSuffix;   // ".IDX" or ".1IDX"
  std::string s0Label;     // "Abaterea standard a unitatii de pondere 2D: s0="
  std::string observationsSuffix;  // ".OBS.csv" or ".1OBS.csv"
  std::string pointsSuffix;        // ".PTS.csv" or ".1PTS.csv"
  std::string name;                // "Compensare 2D", as the button says
  std::string noEquation;          // why there is no equation, as a sentence
};

struct IterationResult {
  int32_t number = 0;    // the iteration count this iteration reached
  // <base>.PRO was changed since the program wrote it, and its coordinates
  // were taken.
  bool coordinatesEdited = false;
  bool solved = false;   // false: nothing to adjust, or the normal equations had no solution
  bool nothingToAdjust = false;  // no equation, or no unknown
  bool success = false;  // the check's verdict
  int32_t equations = 0;
  LsqResult solution;
  AdjustmentTests tests;  // when solved
  Network network;        // the network as the iteration leaves it
  std::string listDigest;  // of <base>.PRO as written; empty when not written
  std::string takenDigest;  // of an edited <base>.PRO that was taken
  // For the message box: the largest corrections (after the verdict when the
  // check failed), or why there is no solution.
  std::string message;
};

// One iteration from the state's network at the coordinates of <base>.PRO
// (a hand edit is taken and said in the report; the control points keep
// their listed coordinates in the constrained mode): the equations formed
// and solved (the dump files written as the solver hands its matrices
// over), and, when solved, the check and its verdict and the statistical
// tests; then the report section and the files: <base>.IDX or .1IDX, the
// coordinate lists, the files of the observations and of the points. Works
// on a copy of the state's network; the caller makes the result its own.
//
// The files are one transaction: an iteration that stops on an error leaves
// every file as it was; one without a solution (nothing to adjust, a
// singular normal matrix) writes only its report, which says why and names
// the unknown that has none. Running out of memory is an error that names
// <base>.PRO and how many points the network has.
IterationResult RunIteration(const ModuleState& state, int32_t number, const IterationKind& kind,
                             ObservationModel& model, Console& console, IterationTimings* timings);

// RunIteration as the next of the count, after which the state takes the
// network it left, the count and the error flag (1 when the normal equations
// had no solution). A failure that throws leaves the state as it was.
IterationResult RunNextIteration(ModuleState& state, int32_t& count, const IterationKind& kind,
                                 ObservationModel& model, Console& console, IterationTimings* timings);

}  // namespace geo
