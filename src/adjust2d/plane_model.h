#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjustment/iteration.h"
#include "adjustment/statistics.h"
#include "geodesy/plane.h"
#include "network/network.h"

namespace geo {

// The weights of the plane equations, in their own units: a direction
// (grads) has sigma^2 = (rho 0.002 m / D)^2 + (4 cc)^2, a centring error of
// 2 mm over the distance D and 4 cc of reading, in grads^2; a distance has
// sigma = 5 mm + 0.003 mm per km of D (3 micrometres per km), in m.
double DirectionWeight(double d);
double DistanceWeight(double d);

// The coordinate coefficients of a plane equation between station i and
// point j; in the constrained mode those of a control point are 0.
struct Coefficients {
  double aj = 0;
  double bj = 0;
  double ai = 0;
  double bi = 0;
  bool AnyNonZero() const { return aj != 0 || bj != 0 || ai != 0 || bi != 0; }
  // The equation's value for the points' corrections (m) plus l.
  double Residual(double dxi, double dyi, double dxj, double dyj, double l) const {
    return aj * dxj + bj * dyj + ai * dxi + bi * dyi + l;
  }
};
// Direction, in grads per metre: a_j = -rho dy / D^2, b_j = rho dx / D^2.
Coefficients DirectionCoefficients(const Statie& i, const Statie& j, double d, bool constrained);
// Distance: a_j = dx / D, b_j = dy / D.
Coefficients DistanceCoefficients(const Statie& i, const Statie& j, double d, bool constrained);
// A direction free term (grads): the station's value less its orientation,
// brought into -200..200.
double DirectionFreeTerm(double value, double orientation);

// What one plane iteration finds, step by step.
struct SetupOrientation {
  std::vector<OrientationTerm> terms;
  double mean = 0;  // grads; 0 without terms
};
struct PlaneEquation {
  int32_t station;
  int32_t point;
  int32_t measurement;
  double p;  // weight
  double l;  // free term: grads (direction), m (distance)
  Coefficients c;
};
// The corrections of a point's coordinates (m).
struct PlaneCorrection {
  double dx = 0;
  double dy = 0;
};
// A sighting's check: each of its observations as measured (the direction
// oriented by its setup's adjusted orientation, the horizontal distance),
// its residual, the value from the adjusted coordinates and what that
// misses of the two: final - initial - residual.
struct CheckedSighting {
  int32_t point;
  int32_t measurement;
  bool coincident = false;  // D = 0: no check
  bool hasDirection = false;
  double theta = 0, v = 0, thetaF = 0, directionDiff = 0;  // grads
  bool hasDistance = false;
  double d = 0, k = 0, dF = 0, distanceDiff = 0;  // m
};
// The relative error ellipse of a sighting: of the coordinate difference
// between the station and the point.
struct RelativeEllipse {
  int32_t station;
  int32_t point;
  Ellipse ellipse;
};

// The directions and distances of the plane adjustment, linearised at the
// current coordinates with the observations as measured, each its own
// equation; every setup has an orientation unknown of its own. The
// orientations are carried from one iteration to the next like the
// coordinates: the mean of a setup's sightings is its orientation only at
// the first iteration after the provisional computation (taking it anew at
// every iteration would turn a free network by the mean residual each time).
class PlaneModel : public ObservationModel {
 public:
  // k multiplies the horizontal distances. Without a carried offset the
  // stations are oriented by the mean of their sightings and the offset is
  // decided anew.
  explicit PlaneModel(bool constrained, double k = 1.0, std::optional<double> carriedOffset = std::nullopt)
      : constrained_(constrained), k_(k), carried_(carriedOffset) {}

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
  bool AprioriUnitWeight() const override { return true; }
  void WritePointPrecision(const Network& network, const LsqResult& solution, const AdjustmentTests& tests,
                           TextFile& report, TextFile& file) const override;
  std::string UnknownName(const Network& network, int32_t unknown) const override;
  bool Observed() const override;
  std::vector<std::string> UndeterminedLines(const Network& network, const LsqResult& solution) const override;

  // The steps, each keeping what it found.
  // Orients every setup; the offset (0 or 10 grads) added to every measured
  // direction is decided by the first usable sighting: 10 when its
  // direction lies within 5 grads of its bearing, so that no oriented
  // direction comes near 0. With a carried offset the setups keep the
  // orientations the previous iteration left.
  void OrientStations(Network& network);
  void BuildDirectionEquations(const Network& network);
  void BuildDistanceEquations(const Network& network);
  CheckVerdict CheckCorrections(const Network& network);
  // Far from the solution the linearised step can overshoot: when the check
  // fails, the click moves the points only by the largest of 1, 1/2, ...,
  // 1/64 of it that lowers the weighted sum of the squared misclosures,
  // computed anew at the moved coordinates (1/64 when none does). A click
  // whose check passes takes the whole step, the least-squares solution.
  double DampedStep(const Network& network) const;
  // The weighted sum of the squared misclosures of the equations with the
  // corrections taken step times.
  double Misclosures(const Network& network, double step) const;
  void FindErrorEllipses(const Network& network, const LsqResult& solution);
  // The report sections, each from what its step found.
  void WriteOrientations(const Network& network, TextFile& report) const;
  void WriteEquationSections(const Network& network, TextFile& report) const;
  void WriteAdjustedCoordinates(const Network& network, TextFile& report) const;
  void WriteErrorEllipses(const Network& network, TextFile& report) const;
  // The points without an adjusted position, each with why.
  void WriteUndetermined(const Network& network, TextFile& report) const;

  double offset() const { return offset_; }
  // The share of the solution's corrections the click took: 1, or less when
  // damped.
  double Step() const override { return step_; }
  // Per setup.
  const std::vector<SetupOrientation>& orientations() const { return orientations_; }
  // Per point, once the solution is taken.
  const std::vector<PlaneCorrection>& corrections() const { return corrections_; }
  const std::vector<PlaneEquation>& directions() const { return directions_; }
  const std::vector<PlaneEquation>& distances() const { return distances_; }
  const std::vector<std::vector<CheckedSighting>>& check() const { return check_; }
  const std::vector<RelativeEllipse>& ellipses() const { return ellipses_; }
  // Per point, once the solution is taken: whether it has no adjusted
  // position (PointState).
  const std::vector<char>& undetermined() const { return undetermined_; }

  // Why a point has no adjusted position.
  enum PointState : char { kAdjusted = 0, kWithoutCoordinates = 1, kNotFixed = 2 };

 private:
  bool constrained_;
  double k_;
  std::optional<double> carried_;
  double offset_ = 0;
  std::vector<SetupOrientation> orientations_;
  double step_ = 1;
  std::vector<PlaneCorrection> corrections_;    // per point, as taken
  std::vector<double> orientationCorrections_;  // per setup, grads
  std::vector<double> directionCorrections_;    // per measurement, grads; 0 when not checked
  std::vector<double> distanceCorrections_;     // per measurement, m; 0 when not checked
  std::vector<PlaneEquation> directions_;
  std::vector<PlaneEquation> distances_;
  std::vector<std::vector<CheckedSighting>> check_;  // per station
  std::vector<RelativeEllipse> ellipses_;
  std::vector<Observation> observations_;  // of the equations, in their order
  std::vector<char> undetermined_;         // per point, a PointState

  bool Adjusted(const Network& network, int32_t point) const;
};

// The iteration kind of "Compensare 2D".
const IterationKind& PlaneIterationKind();

struct PlaneIteration {
  IterationResult result;
  PlaneModel model{true};
};

// The precision of every point's adjusted position (a priori unit weight
// 1); present only where both coordinates were adjusted and the solution
// did not leave the point out.
std::vector<PointPrecision> PlanePrecision(const Network& network, const LsqResult& solution);

// One iteration of the plane adjustment ("Compensare 2D"), as RunNextIteration
// runs it.
PlaneIteration Adjust2DIteration(ModuleState& state, Console& console, IterationTimings* timings = nullptr);

}  // namespace geo
