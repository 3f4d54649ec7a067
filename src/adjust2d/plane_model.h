#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "adjustment/iteration.h"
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
  // The equation's value for the stations' corrections plus l.
  double Residual(const Statie& i, const Statie& j, double l) const {
    return aj * j.dx + bj * j.dy + ai * i.dx + bi * i.dy + l;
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
struct StationOrientation {
  std::vector<OrientationTerm> terms;
  double mean = 0;  // grads; 0 without terms
};
struct PlaneEquation {
  int32_t station;
  int32_t point;
  double p;  // weight
  double l;  // free term: grads (direction), m (distance)
  Coefficients c;
};
struct CheckedSighting {
  int32_t point;
  bool coincident = false;  // D = 0: no check
  bool hasDirection = false;
  double theta = 0, v = 0, thetaF = 0, directionDiff = 0;  // grads
  bool hasDistance = false;
  double d = 0, k = 0, dF = 0, distanceDiff = 0;  // m
};
struct ErrorEllipse {
  int32_t station;
  int32_t point;
  double major = 0;  // m
  double minor = 0;  // m
  double bearing = 0;  // of the major axis, grads; NO_VALUE when qxx = qyy
};

// The directions and distances of the plane adjustment.
class PlaneModel : public ObservationModel {
 public:
  explicit PlaneModel(bool constrained) : constrained_(constrained) {}

  void ApplyPreviousCorrections(Network& network) override;
  EquationStore FormEquations(Network& network) override;
  LsqOptions SolutionOptions(const Network& network) const override;
  bool TakeSolution(Network& network, const LsqResult& solution) override;
  void WriteEquations(const Network& network, TextFile& report) const override;
  void WriteCheck(const Network& network, TextFile& report) const override;
  void WriteResults(const Network& network, const LsqResult& solution, TextFile& report) const override;
  void WriteLists(const Network& network, const std::string& baseName) const override;
  std::string WriteClosing(const Network& network, TextFile& report) const override;

  // The steps, each returning what it found.
  // Orients every station (storing the mean in its orientation); the offset
  // (0 or 10 grads) added to every measured direction is decided by the
  // first usable sighting: 10 when its direction lies within 5 grads of its
  // bearing, so that no oriented direction comes near 0.
  void OrientStations(Network& network);
  void BuildDirectionEquations(const Network& network);
  void BuildDistanceEquations(const Network& network);
  bool CheckCorrections(Network& network);
  void FindErrorEllipses(const Network& network, const LsqResult& solution);
  // The report sections, each from what its step found.
  void WriteOrientations(const Network& network, TextFile& report) const;
  void WriteEquationSections(const Network& network, TextFile& report) const;
  void WriteAdjustedCoordinates(const Network& network, TextFile& report) const;
  void WriteErrorEllipses(const Network& network, TextFile& report) const;

  double offset() const { return offset_; }
  const std::vector<StationOrientation>& orientations() const { return orientations_; }
  const std::vector<PlaneEquation>& directions() const { return directions_; }
  const std::vector<PlaneEquation>& distances() const { return distances_; }
  const std::vector<std::vector<CheckedSighting>>& check() const { return check_; }
  const std::vector<ErrorEllipse>& ellipses() const { return ellipses_; }

 private:
  bool constrained_;
  double offset_ = 0;
  std::vector<StationOrientation> orientations_;
  std::vector<PlaneEquation> directions_;
  std::vector<PlaneEquation> distances_;
  std::vector<std::vector<CheckedSighting>> check_;  // per station
  double sumO_ = 0;
  double sumD_ = 0;
  std::vector<ErrorEllipse> ellipses_;
};

// The iteration kind of "Compensare 2D".
const IterationKind& PlaneIterationKind();

struct PlaneIteration {
  IterationResult result;
  PlaneModel model{true};
};

// One iteration of the plane adjustment ("Compensare 2D"), as RunNextIteration
// runs it.
PlaneIteration Adjust2DIteration(ModuleState& state, Console& console, IterationTimings* timings = nullptr);

}  // namespace geo
