#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "adjustment/iteration.h"
#include "network/network.h"

namespace geo {

// The weight of a height difference over the horizontal distance D (m): the
// inverse square of D in kilometres. Relative weights: their unit weight
// has no a priori value.
double HeightWeight(double d);

// What one height iteration finds.
struct HeightEquation {
  int32_t station;
  int32_t point;
  int32_t measurement;
  double p;  // weight
  double l;  // free term, m
  double a;  // of the station's height (-1, or 0 for a fixed point)
  double b;  // of the point's height (+1, or 0)
};
struct CheckedHeight {
  int32_t point;
  int32_t measurement;
  bool checked = false;  // false: the line "-Statia" only
  double measured = 0, correction = 0, computed = 0, difference = 0;  // m
};

// The height differences of the height adjustment, s cos z as measured,
// each measurement its own equation with its setup's instrument height,
// linearised at the current heights.
class HeightModel : public ObservationModel {
 public:
  explicit HeightModel(bool constrained) : constrained_(constrained) {}

  EquationStore FormEquations(Network& network) override;
  LsqOptions SolutionOptions(const Network& network, bool listEntries) const override;
  CheckVerdict TakeSolution(const Network& network, const LsqResult& solution) override;
  void ApplyCorrections(Network& network) const override;
  void WriteEquations(const Network& network, TextFile& report) const override;
  void WriteCheck(const Network& network, TextFile& report) const override;
  void WriteResults(const Network& network, const LsqResult& solution, TextFile& report) const override;
  std::string WriteLists(const Network& network, const std::string& baseName, OutputFiles& files) const override;
  std::string WriteClosing(const Network& network, TextFile& report) const override;
  std::string ConvergenceLine(const Network& network) const override;
  double MaxCorrection() const override;
  double PointCorrection(int32_t point) const override;
  std::vector<Observation> EquationObservations() const override;
  bool AprioriUnitWeight() const override { return false; }
  void WritePointPrecision(const Network& network, const LsqResult& solution, const AdjustmentTests& tests,
                           TextFile& report, TextFile& file) const override;
  std::string UnknownName(const Network& network, int32_t unknown) const override;
  bool Observed() const override;

  const std::vector<HeightEquation>& equations() const { return equations_; }
  // Per point, m, once the solution is taken.
  const std::vector<double>& corrections() const { return dz_; }
  const std::vector<std::vector<CheckedHeight>>& check() const { return check_; }

 private:
  bool constrained_;
  std::vector<HeightEquation> equations_;
  std::vector<double> dz_;  // per point, m, once the solution is taken
  std::vector<std::vector<CheckedHeight>> check_;  // per station
  std::vector<Observation> observations_;          // of the equations, in their order
};

const IterationKind& HeightIterationKind();

struct HeightIteration {
  IterationResult result;
  HeightModel model{true};
};

// The standard deviation of each adjusted height, s0 sqrt(Q_ss) (the
// weights being relative); none without s0.
HeightSummary HeightPrecision(const Network& network, const LsqResult& solution, const AdjustmentTests& tests);

// One iteration of the height adjustment ("Compensare 1D"), as RunNextIteration
// runs it.
HeightIteration Adjust1DIteration(ModuleState& state, Console& console);

}  // namespace geo
