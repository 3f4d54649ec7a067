#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "adjustment/statistics.h"
#include "adjustment/work_place.h"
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
  double check = 0;       // the adjusted observations against the observed
  double statistics = 0;  // the tests of the observations
  double results = 0;     // check, statistics, results, lists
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

// A click has converged when its largest coordinate (height) correction is
// at most this, in metres.
inline constexpr double kConvergedCorrection = 0.0001;
// The correction check's tolerance, as a share of the observation's a
// priori standard deviation.
inline constexpr double kCheckTolerance = 0.01;

// The correction check of an iteration: each adjusted observation, computed
// from the adjusted coordinates, against the observed value plus its
// residual. Their difference is what the linearisation at the iteration's
// starting coordinates missed: nothing at convergence, whatever the
// residuals, and much when the corrections were large. The check passes
// when every difference lies within kCheckTolerance of its observation's a
// priori standard deviation.
class CheckVerdict {
 public:
  // One observation at place: kind as the line names it ("distanta"), the
  // unit and decimals its values are written with, its difference and its a
  // priori standard deviation, in that unit.
  void Add(const WorkPlace& place, const char* kind, const char* unit, int32_t decimals, double difference,
           double sigma);
  bool Passed() const { return passed_; }
  // The observation furthest outside its tolerance (the largest difference
  // against its tolerance): "Cea mai mare neconcordanta: distanta S1 -> S2
  // (linia 35): 0.081230 m, toleranta 0.000050 m"; empty when none was
  // checked.
  std::string WorstLine(const Network& network) const;

 private:
  bool passed_ = true;
  double worstRatio_ = -1;
  WorkPlace worst_;
  const char* kind_ = "";
  const char* unit_ = "";
  int32_t decimals_ = 0;
  double difference_ = 0;
  double tolerance_ = 0;
};

// A coefficient as an equation's report line shows it: " a(" + index + ")=" + value.
struct CoefficientText {
  const char* label;  // " a(" or " b("
  int64_t index;      // the unknown's index
  double value;
};
// "-cu <point>: pij=<p> lij=<l>" followed by the coefficients that are not 0.
std::string EquationLine(const std::string& point, double p, double l, std::initializer_list<CoefficientText> terms);
// The same into line, whose storage serves one equation after another.
void EquationLine(std::string& line, const std::string& point, double p, double l,
                  std::initializer_list<CoefficientText> terms);

// The measurements of station i's setups: the most checked sightings it has.
inline size_t MeasurementsFrom(const Network& network, int32_t i) {
  size_t n = 0;
  for (int32_t setup : network.SetupsOf(i)) n += network.MeasurementsOf(setup).size();
  return n;
}

// A check section: after its heading each station's line "Statia <name>",
// then, for each of its checked sightings (which name their `point`),
// "-Statia <point>" and the lines writeLines writes for it.
template <class Checked, class WriteLines>
void WriteCheckSection(const Network& network, std::string_view title, const std::vector<std::vector<Checked>>& check,
                       TextFile& report, WriteLines writeLines) {
  WriteHeading(report, title);
  for (int32_t i = 0; i < network.Count(); ++i) {
    report.Write("Statia ");
    report.WriteLine(network[i].name);
    for (const Checked& c : check[static_cast<size_t>(i)]) {
      report.Write("-Statia ");
      report.WriteLine(network[c.point].name);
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
  // listEntries: the cofactor entries the results read are listed (the dense
  // solution forms only those; the sparse one forms N's pattern anyway).
  virtual LsqOptions SolutionOptions(const Network& network, bool listEntries) const = 0;
  // Takes the solution's corrections and checks every observation against
  // them.
  virtual CheckVerdict TakeSolution(const Network& network, const LsqResult& solution) = 0;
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
  // Once the solution is taken: the largest correction of the coordinates
  // (heights) by magnitude, with its sign, and the size of a point's (m).
  virtual double MaxCorrection() const = 0;
  virtual double PointCorrection(int32_t point) const = 0;
  // The share of the solution's corrections the iteration took (a damped
  // step far from the solution takes less than all).
  virtual double Step() const { return 1; }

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

  // What the iteration works on, kept up to date by the model's steps.
  WorkPlace place;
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
  std::string corrected;           // what the corrections correct: "coordonatelor", "cotelor"
  // A diverging iteration names the provisional points whose candidates
  // disagree most (the plane), else the points of the largest corrections.
  bool namesBySpread = false;
};

struct IterationResult {
  int32_t number = 0;    // the iteration count this iteration reached
  // <base>.PRO was changed since the program wrote it, and its coordinates
  // were taken.
  bool coordinatesEdited = false;
  bool solved = false;   // false: nothing to adjust, or the normal equations had no solution
  bool nothingToAdjust = false;  // no equation, or no unknown
  bool success = false;          // the check's verdict
  CheckVerdict check;
  double largestCorrection = 0;  // by magnitude, with its sign; when solved
  // The largest correction grew since the previous click, beyond
  // kConvergedCorrection.
  bool diverging = false;
  // Under the verdict, in the report and in the box: when the check failed,
  // that the iterations have not converged yet, the largest correction and
  // the observation furthest out; when diverging, so, and the points to look
  // at.
  std::vector<std::string> verdictLines;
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
// previousCorrection: the largest correction of the click before (NO_VALUE:
// none), against which divergence is judged.
//
// The files are one transaction: an iteration that stops on an error leaves
// every file as it was; one without a solution (nothing to adjust, a
// singular normal matrix) writes only its report, which says why and names
// the unknown that has none.
IterationResult RunIteration(const ModuleState& state, int32_t number, double previousCorrection,
                             const IterationKind& kind, ObservationModel& model, Console& console,
                             IterationTimings* timings);

// RunIteration as the next of the count, after which the state takes the
// network it left, the count and the error flag (1 when the normal equations
// had no solution), and lastCorrection the largest correction of a click
// with a solution (the first click after the provisional computation, count
// 0, has none before it). A failure that throws leaves the state as it was;
// a failed operation of the computation is blamed on the measurement (the
// field book's line) or the point it was working on, running out of memory
// on the field book and the size of the network.
IterationResult RunNextIteration(ModuleState& state, int32_t& count, double& lastCorrection, const IterationKind& kind,
                                 ObservationModel& model, Console& console, IterationTimings* timings);

}  // namespace geo
