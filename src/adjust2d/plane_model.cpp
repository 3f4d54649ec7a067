/*
 * Implements the plane adjustment as an ObservationModel over a Network in which a station may be
 * set up several times, each setup with its own orientation unknown. FormEquations orients the
 * setups and builds the direction and distance rows, keeping them in directions_ and distances_,
 * with observations_ in row order. TakeSolution turns the solution into point and setup
 * corrections, marks undetermined points, checks every sighting, damps the step when the check
 * fails and finds the relative error ellipses. The writers and ApplyCorrections read only this
 * stored state, so they need TakeSolution to have run on the same network.
 */
#include "adjust2d/plane_model.h"

#include <algorithm>
#include <cmath>

#include "geodesy/height.h"
#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/report_text.h"

namespace geo {

namespace {

// In the constrained mode a control point's coordinates are fixed.
void ZeroFixedPoints(const Statie& i, const Statie& j, bool constrained, Coefficients& c) {
  // constrained comes from the model; in the free mode a control point keeps its coefficients.
  if (!constrained) return;
  if (i.isControl == 1) c.ai = c.bi = 0;
  if (j.isControl == 1) c.aj = c.bj = 0;
}

// Each station's line, then the lines of its equations.
void WriteEquationSection(const Network& network, const std::vector<PlaneEquation>& equations, const char* title,
                          TextFile& report) {
  // A single cursor walks the equations, so they must be grouped by station in ascending order, as
  // the Build methods add them. A station with no rows still gets its line.
  WriteHeading(report, title);
  size_t e = 0;
  std::string line;
  for (int32_t i = 0; i < network.Count(); ++i) {
    report.Write("Statia ");
    report.WriteLine(network[i].name);
    for (; e < equations.size() && equations[e].station == i; ++e) {
      const PlaneEquation& q = equations[e];
      const int64_t si = q.station, sj = q.point;
      EquationLine(line, network[q.point].name, q.p, q.l,
                   {{" a(", 3 * sj, q.c.aj},
                    {" b(", 3 * sj + 1, q.c.bj},
                    {" a(", 3 * si, q.c.ai},
                    {" b(", 3 * si + 1, q.c.bi}});
      report.WriteLine(line);
    }
  }
}

// A line of the correction check: the label, then initial value,
// correction, adjusted value and difference (4, 5).
void WriteCheckLine(TextFile& report, std::string& line, const char* label, double initial, double correction,
                    double adjusted, double diff) {
  line = label;
  for (double value : {initial, correction, adjusted}) {
    AppendFixed(line, value, 4, 5);
    line += ' ';
  }
  AppendFixed(line, diff, 4, 5);
  report.WriteLine(line);
}

// The points station i sighted with a direction, each once, in the order of
// its setups and then of the points: a sighting's relative error ellipse is
// the pair's, however often it was measured.
template <class Visit>
void ForEachSightedPair(const Network& network, int32_t i, std::vector<int32_t>& seen, Visit visit) {
  // seen is reused across stations to save allocations; the linear search keeps each point only
  // where it first occurs.
  seen.clear();
  for (int32_t setup : network.SetupsOf(i)) {
    for (int32_t k : network.MeasurementsOf(setup)) {
      const Measurement& m = network.MeasurementAt(k);
      const int32_t j = m.point;
      if (j == i || m.direction == NO_VALUE || std::find(seen.begin(), seen.end(), j) != seen.end()) continue;
      seen.push_back(j);
      visit(j);
    }
  }
}

// The cofactor entries the error ellipses read: x and y of each sighting's two
// points. The free-network solution then forms only these.
std::vector<std::pair<int32_t, int32_t>> EllipseCofactorEntries(const Network& network) {
  std::vector<std::pair<int32_t, int32_t>> entries;
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < network.Count(); ++i) {
    ForEachSightedPair(network, i, seen, [&](int32_t j) {
      for (int32_t a : {3 * i, 3 * i + 1, 3 * j, 3 * j + 1}) {
        for (int32_t b : {3 * i, 3 * i + 1, 3 * j, 3 * j + 1}) entries.emplace_back(a, b);
      }
    });
  }
  return entries;
}

// The point of each unknown: x, y and the first setup's orientation of
// point s are 3s, 3s + 1 and 3s + 2; the further setups' orientations belong
// to their stations.
std::vector<int32_t> PointOfUnknown(const Network& network) {
  // The slots from 3 * Count() onward belong to the further setups and are filled through
  // OrientationUnknown; a slot that no setup reaches stays -1.
  std::vector<int32_t> of(static_cast<size_t>(3 * network.Count() + network.ExtraSetupCount()), -1);
  for (int32_t t = 0; t < 3 * network.Count(); ++t) of[static_cast<size_t>(t)] = t / 3;
  for (int32_t k = 0; k < network.SetupCount(); ++k) {
    of[static_cast<size_t>(OrientationUnknown(network, k))] = network.SetupAt(k).station;
  }
  return of;
}

// The measurements with that value, the most equations of its kind.
size_t MeasuredCount(const Network& network, double Measurement::*value) {
  // A pointer to member selects direction or distance. The count sizes the reservation of the
  // equation vectors.
  size_t n = 0;
  for (const Measurement& m : network.Measurements()) n += m.*value != NO_VALUE ? 1 : 0;
  return n;
}

const char* const kDirectionLabel = "Abaterea maxima (neinchiderea) pe orientari (g):";
const char* const kDistanceLabel = "Abaterea maxima (neinchiderea) pe distante (m):";

}  // namespace

double DirectionWeight(double d) {
  const double centring = CheckedDiv(RadToGrad(1) * 0.002, d);
  return CheckedDiv(1.0, centring * centring + 1.6e-7);
}

double DistanceWeight(double d) {
  const double sigma = 5 + 0.003 * d / 1000;  // mm
  return CheckedDiv(1e6, sigma * sigma);
}

Coefficients DirectionCoefficients(const Statie& i, const Statie& j, double d, bool constrained) {
  const double rho = RadToGrad(1);
  const double d2 = d * d;
  Coefficients c;
  c.aj = CheckedDiv(-rho * (j.y - i.y), d2);
  c.bj = CheckedDiv(rho * (j.x - i.x), d2);
  c.ai = -c.aj;
  c.bi = -c.bj;
  ZeroFixedPoints(i, j, constrained, c);
  return c;
}

Coefficients DistanceCoefficients(const Statie& i, const Statie& j, double d, bool constrained) {
  Coefficients c;
  c.aj = CheckedDiv(j.x - i.x, d);
  c.bj = CheckedDiv(j.y - i.y, d);
  c.ai = -c.aj;
  c.bi = -c.bj;
  ZeroFixedPoints(i, j, constrained, c);
  return c;
}

double DirectionFreeTerm(double value, double orientation) { return WrapHalfTurn(value - orientation); }

// With a carried orientation, the offset is kept rather than decided again, and a setup that
// already has an orientation keeps it. Otherwise the setup's mean orientation is computed and
// written back into the network, where the direction rows read it.
void PlaneModel::OrientStations(Network& network) {
  orientations_.assign(static_cast<size_t>(network.SetupCount()), {});
  offset_ = carried_.value_or(0.0);
  bool decided = carried_.has_value();
  for (int32_t i = 0; i < network.Count(); ++i) {
    for (int32_t k : network.SetupsOf(i)) {
      SetupOrientation& o = orientations_[static_cast<size_t>(k)];
      Setup& setup = network.SetupAt(k);
      // place is set to the setup's line before its terms are formed. The builders and the check
      // then set it for each measurement, and verdict.Add receives it.
      place.Setup(setup.line, i);
      o.terms = OrientationTerms(network, k);
      // The offset is decided once for the network, by the first setup that has a term. If that
      // reading lies within 5 grads of its bearing, 10 grads are added to every reading: for
      // example, bearing 102.3 and reading 100.0 give offset 10.
      if (!decided && !o.terms.empty()) {
        offset_ = std::fabs(o.terms[0].bearing - o.terms[0].reading) < 5 ? 10 : 0;
        decided = true;
      }
      if (carried_ && setup.orientation != NO_VALUE) {
        o.mean = setup.orientation;
      } else {
        o.mean = MeanOrientation(o.terms, offset_);
        setup.orientation = o.mean;
      }
    }
  }
}

void PlaneModel::BuildDirectionEquations(const Network& network) {
  directions_.clear();
  directions_.reserve(MeasuredCount(network, &Measurement::direction));
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    if (!HasPosition(si)) continue;
    for (int32_t setup : network.SetupsOf(i)) {
      const double orientation = network.SetupAt(setup).orientation;
      // A setup without an orientation gives no direction rows.
      if (orientation == NO_VALUE) continue;
      for (int32_t k : network.MeasurementsOf(setup)) {
        const Measurement& m = network.MeasurementAt(k);
        const int32_t j = m.point;
        const Statie& sj = network[j];
        if (j == i || m.direction == NO_VALUE || !HasPosition(sj)) continue;
        place.Measurement(m.line, i, j);
        const double theta = BearingGrad(si, sj);
        // The free term is the oriented reading less this setup's orientation, wrapped by
        // WrapHalfTurn.
        const double l = DirectionFreeTerm(NormalizeGrad(theta - (offset_ + m.direction)), orientation);
        const double d = HorizontalDistance(si, sj);
        // Coincident points have no bearing, so the measurement gets no row.
        if (d == 0) continue;
        directions_.push_back({i, j, k, DirectionWeight(d), l, DirectionCoefficients(si, sj, d, constrained_)});
      }
    }
  }
}

void PlaneModel::BuildDistanceEquations(const Network& network) {
  distances_.clear();
  distances_.reserve(MeasuredCount(network, &Measurement::distance));
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    if (!HasPosition(si)) continue;
    for (int32_t setup : network.SetupsOf(i)) {
      for (int32_t k : network.MeasurementsOf(setup)) {
        const Measurement& m = network.MeasurementAt(k);
        const int32_t j = m.point;
        const Statie& sj = network[j];
        if (j == i || m.distance == NO_VALUE || !HasPosition(sj)) continue;
        place.Measurement(m.line, i, j);
        const double d = HorizontalDistance(si, sj);
        if (d == 0) continue;
        // The observed horizontal distance is reduced from the slope distance by its zenith and
        // scaled by k_, the distance coefficient that Adjust2DIteration passes in.
        const double l = d - HorizontalFromSlope(m.distance, m.zenith) * k_;
        distances_.push_back({i, j, k, DistanceWeight(d), l, DistanceCoefficients(si, sj, d, constrained_)});
      }
    }
  }
}

EquationStore PlaneModel::FormEquations(Network& network) {
  OrientStations(network);
  BuildDirectionEquations(network);
  BuildDistanceEquations(network);
  // Unknowns of point s: 3s (x), 3s + 1 (y), 3s + 2 (orientation of its
  // first setup); then the orientations of the further setups.
  EquationStore equations(3 * network.Count() + network.ExtraSetupCount());
  // The reservation allows five coefficients per direction row and four per distance row; it is an
  // upper bound, since some distance rows are skipped.
  equations.Reserve(directions_.size() + distances_.size(), 5 * directions_.size() + 4 * distances_.size());
  observations_.clear();
  observations_.reserve(directions_.size() + distances_.size());
  for (const PlaneEquation& e : directions_) {
    const int32_t i = e.station, j = e.point;
    const Measurement& m = network.MeasurementAt(e.measurement);
    // The orientation unknown belongs to the measurement's setup, so each setup of a station gets
    // its own orientation.
    equations.Add({{3 * i, e.c.ai},
                   {3 * i + 1, e.c.bi},
                   {OrientationUnknown(network, m.setup), -1.0},
                   {3 * j, e.c.aj},
                   {3 * j + 1, e.c.bj}},
                  e.l, e.p);
    // observations_ gets one entry per row added, in the same order; EquationObservations returns
    // it as it is.
    observations_.push_back({i, j, ObservationKind::kDirection, m.direction, m.line});
  }
  // A distance between two fixed points has its line but no equation.
  for (const PlaneEquation& e : distances_) {
    // Skipping the observation along with the row keeps observations_ aligned with the rows.
    if (!e.c.AnyNonZero()) continue;
    const int32_t i = e.station, j = e.point;
    equations.Add({{3 * i, e.c.ai}, {3 * i + 1, e.c.bi}, {3 * j, e.c.aj}, {3 * j + 1, e.c.bj}}, e.l, e.p);
    const Measurement& m = network.MeasurementAt(e.measurement);
    observations_.push_back(
        {i, j, ObservationKind::kDistance, HorizontalFromSlope(m.distance, m.zenith) * k_, m.line});
  }
  return equations;
}

// pointOf relates each unknown to its point. With listEntries false, the list of cofactor entries
// is empty.
LsqOptions PlaneModel::SolutionOptions(const Network& network, bool listEntries) const {
  return {.constrained = constrained_,
          .datumDefect = 3,
          .wantCofactor = true,
          .cofactorEntries = listEntries ? EllipseCofactorEntries(network) : std::vector<std::pair<int32_t, int32_t>>{},
          .pointOf = PointOfUnknown(network)};
}

CheckVerdict PlaneModel::CheckCorrections(const Network& network) {
  // Every per-measurement correction starts at 0, so a measurement the check does not reach counts
  // as 0 in WriteClosing.
  check_.assign(static_cast<size_t>(network.Count()), {});
  directionCorrections_.assign(network.Measurements().size(), 0.0);
  distanceCorrections_.assign(network.Measurements().size(), 0.0);
  CheckVerdict verdict;
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    if (!HasPosition(si)) continue;
    check_[static_cast<size_t>(i)].reserve(MeasurementsFrom(network, i));
    const PlaneCorrection& ci = corrections_[static_cast<size_t>(i)];
    for (int32_t setup : network.SetupsOf(i)) {
      const double orientation = network.SetupAt(setup).orientation;
      if (orientation == NO_VALUE) continue;
      const double dOrientation = orientationCorrections_[static_cast<size_t>(setup)];
      for (int32_t k : network.MeasurementsOf(setup)) {
        const Measurement& m = network.MeasurementAt(k);
        const int32_t j = m.point;
        const Statie& sj = network[j];
        // A measurement with neither a direction nor a distance, or one to a point without a
        // position, gets no entry.
        if (j == i || (m.direction == NO_VALUE && m.distance == NO_VALUE) || !HasPosition(sj)) continue;
        place.Measurement(m.line, i, j);
        const PlaneCorrection& cj = corrections_[static_cast<size_t>(j)];
        CheckedSighting c;
        c.point = j;
        c.measurement = k;
        const double d = HorizontalDistance(si, sj);
        // A coincident pair still gets an entry, with neither a direction part nor a distance
        // part.
        c.coincident = d == 0;
        const double dxF = (sj.x + cj.dx) - (si.x + ci.dx), dyF = (sj.y + cj.dy) - (si.y + ci.dy);
        if (!c.coincident && m.direction != NO_VALUE) {
          // The direction oriented by the setup's adjusted orientation, its
          // residual (that of the equation: A X + L), and the bearing between
          // the adjusted positions less that orientation.
          c.hasDirection = true;
          const double theta = BearingGrad(si, sj);
          const double l = DirectionFreeTerm(NormalizeGrad(theta - (offset_ + m.direction)), orientation);
          // The setup's orientation correction is subtracted here because its -1 coefficient is
          // not part of Residual.
          c.v = DirectionCoefficients(si, sj, d, constrained_).Residual(ci.dx, ci.dy, cj.dx, cj.dy, l) - dOrientation;
          directionCorrections_[static_cast<size_t>(k)] = c.v;
          const double oriented = offset_ + m.direction + orientation + dOrientation;
          // The value is reduced into [0, 400) with floor: 410.5 gives 10.5, and -3 gives 397.
          c.theta = oriented - 400 * std::floor(oriented / 400);
          c.thetaF = BearingGrad(dxF, dyF);
          // A sighting due north may end on either side of 0.
          c.directionDiff = WrapHalfTurn(c.thetaF - c.theta - c.v);
          // The difference is measured against the a priori standard deviation 1/sqrt(p), which
          // for d = 100 m is about 0.00133 g.
          verdict.Add(place, "directia", "g", 7, c.directionDiff, 1 / std::sqrt(DirectionWeight(d)));
        }
        if (!c.coincident && m.distance != NO_VALUE) {
          c.hasDistance = true;
          const double observed = HorizontalFromSlope(m.distance, m.zenith) * k_;
          const double l = d - observed;
          c.k = DistanceCoefficients(si, sj, d, constrained_).Residual(ci.dx, ci.dy, cj.dx, cj.dy, l);
          distanceCorrections_[static_cast<size_t>(k)] = c.k;
          c.d = observed;
          c.dF = HorizontalDistance(dxF, dyF);
          // dF - d is the change of the distance; subtracting its residual leaves what the
          // linearisation did not account for.
          c.distanceDiff = c.dF - c.d - c.k;
          verdict.Add(place, "distanta", "m", 6, c.distanceDiff, 1 / std::sqrt(DistanceWeight(d)));
        }
        check_[static_cast<size_t>(i)].push_back(c);
      }
    }
  }
  return verdict;
}

CheckVerdict PlaneModel::TakeSolution(const Network& network, const LsqResult& solution) {
  // Each point's corrections are taken from unknowns 3s and 3s + 1, then each setup's orientation
  // correction from its own unknown.
  corrections_.assign(static_cast<size_t>(network.Count()), {});
  for (int32_t s = 0; s < network.Count(); ++s) {
    corrections_[static_cast<size_t>(s)] = {solution.corrections[3 * static_cast<size_t>(s)],
                                            solution.corrections[3 * static_cast<size_t>(s) + 1]};
  }
  orientationCorrections_.assign(static_cast<size_t>(network.SetupCount()), 0.0);
  for (int32_t k = 0; k < network.SetupCount(); ++k) {
    orientationCorrections_[static_cast<size_t>(k)] =
        solution.corrections[static_cast<size_t>(OrientationUnknown(network, k))];
  }
  // A point without coordinates, or one whose coordinates the solution
  // does not fix (a fixed control point excepted), has no adjusted position.
  undetermined_.assign(static_cast<size_t>(network.Count()), kAdjusted);
  for (int32_t s = 0; s < network.Count(); ++s) {
    const Statie& p = network[s];
    const bool fixed = constrained_ && p.isControl == 1;
    if (!HasPosition(p)) {
      undetermined_[static_cast<size_t>(s)] = kWithoutCoordinates;
    } else if (solution.PointUndetermined(s) ||
               (!fixed && (solution.unknowns.column[3 * static_cast<size_t>(s)] < 0 ||
                           solution.unknowns.column[3 * static_cast<size_t>(s) + 1] < 0))) {
      undetermined_[static_cast<size_t>(s)] = kNotFixed;
      // The correction is zeroed, so the point keeps its provisional coordinates in the check, the
      // lists and ApplyCorrections.
      corrections_[static_cast<size_t>(s)] = {};
    }
  }
  // The check runs on the undamped corrections; the step is searched only when the check fails.
  const CheckVerdict verdict = CheckCorrections(network);
  step_ = verdict.Passed() ? 1.0 : DampedStep(network);
  // Damping scales every point and setup correction alike, after the check. The check lines
  // therefore show the undamped values, while the lists and ApplyCorrections use the damped ones.
  if (step_ < 1) {
    for (PlaneCorrection& c : corrections_) c = {c.dx * step_, c.dy * step_};
    for (double& c : orientationCorrections_) c *= step_;
  }
  // The ellipses read undetermined_, set above, and use the cofactor but not the corrections.
  FindErrorEllipses(network, solution);
  return verdict;
}

// Returns the weighted sum of squared misclosures with every point moved by step times its
// correction, and each setup's orientation likewise; step 0 gives the value at the provisional
// positions. Distance rows that FormEquations skipped are still in distances_ and are counted here
// too.
double PlaneModel::Misclosures(const Network& network, double step) const {
  const auto at = [&](int32_t s, double& x, double& y) {
    const Statie& p = network[s];
    const PlaneCorrection& c = corrections_[static_cast<size_t>(s)];
    x = p.x + step * c.dx;
    y = p.y + step * c.dy;
  };
  double sum = 0, xi = 0, yi = 0, xj = 0, yj = 0;
  for (const PlaneEquation& e : directions_) {
    at(e.station, xi, yi);
    at(e.point, xj, yj);
    const Measurement& m = network.MeasurementAt(e.measurement);
    const double orientation =
        network.SetupAt(m.setup).orientation + step * orientationCorrections_[static_cast<size_t>(m.setup)];
    // std::remainder wraps the misclosure into [-200, 200] grads, so a sighting across north adds
    // only a small term.
    const double l = std::remainder(BearingGrad(xj - xi, yj - yi) - (offset_ + m.direction) - orientation, 400.0);
    sum += e.p * l * l;
  }
  for (const PlaneEquation& e : distances_) {
    at(e.station, xi, yi);
    at(e.point, xj, yj);
    const Measurement& m = network.MeasurementAt(e.measurement);
    const double l = HorizontalDistance(xj - xi, yj - yi) - HorizontalFromSlope(m.distance, m.zenith) * k_;
    sum += e.p * l * l;
  }
  return sum;
}

double PlaneModel::DampedStep(const Network& network) const {
  const double start = Misclosures(network, 0);
  double step = 1;
  // The step is halved up to 6 times until the sum falls below its starting value. It never goes
  // below 1/64, even if the sum never falls. The negated test also keeps halving when the sum is
  // NaN.
  for (int halvings = 0; halvings < 6 && !(Misclosures(network, step) < start); ++halvings) step /= 2;
  return step;
}

void PlaneModel::ApplyCorrections(Network& network) const {
  for (int32_t s = 0; s < network.Count(); ++s) {
    Statie& p = network[s];
    const PlaneCorrection& c = corrections_[static_cast<size_t>(s)];
    // The coordinates go through AsListed with 5 decimals, the precision WriteLists uses for
    // <base>.PRO; z goes through it as well.
    p.x = AsListed(p.x + c.dx, 5);
    p.y = AsListed(p.y + c.dy, 5);
    p.z = AsListed(p.z, 5);
  }
  for (int32_t k = 0; k < network.SetupCount(); ++k) {
    Setup& setup = network.SetupAt(k);
    // A setup without an orientation stays without one.
    if (setup.orientation != NO_VALUE) setup.orientation += orientationCorrections_[static_cast<size_t>(k)];
  }
}

// The relative error ellipse of each sighted pair with a direction: from the
// cofactor block of the coordinate difference j - i,
//   Q = Q_ii + Q_jj - Q_ij - Q_ji,
// scaled with s0, or without s0 with the a priori unit weight 1.
void PlaneModel::FindErrorEllipses(const Network& network, const LsqResult& solution) {
  ellipses_.clear();
  ellipses_.reserve(network.Measurements().size());  // at most a pair a measurement
  const double s0 = solution.s0Formed ? solution.s0 : 1.0;
  auto cof = [&](int32_t a, int32_t b) { return Cofactor(solution, a, b); };
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < network.Count(); ++i) {
    // Only pairs whose two points are both adjusted get an ellipse.
    if (!Adjusted(network, i)) continue;
    ForEachSightedPair(network, i, seen, [&](int32_t j) {
      if (!Adjusted(network, j)) return;
      place.Point(j);
      const int32_t xi = 3 * i, yi = 3 * i + 1, xj = 3 * j, yj = 3 * j + 1;
      const double qxx = cof(xi, xi) + cof(xj, xj) - cof(xi, xj) - cof(xj, xi);
      const double qyy = cof(yi, yi) + cof(yj, yj) - cof(yi, yj) - cof(yj, yi);
      const double qxy = cof(xi, yi) + cof(xj, yj) - cof(xi, yj) - cof(xj, yi);
      ellipses_.push_back({i, j, ErrorEllipse(qxx, qyy, qxy, s0)});
    });
  }
}

void PlaneModel::WriteEquations(const Network& network, TextFile& report) const {
  WriteOrientations(network, report);
  WriteEquationSections(network, report);
}

void PlaneModel::WriteOrientations(const Network& network, TextFile& report) const {
  WriteHeading(report, "COMPENSARILE ORIENTARILOR IN STATII");
  std::string line;
  // A setupLine of 0 leaves out the line number; it is passed when the station has a single setup.
  auto mean = [&](const std::string& name, double value, int32_t setupLine) {
    line = "Z mediu statie ";
    line += name;
    // A station set up more than once: which setup.
    if (setupLine > 0) line += " (linia " + std::to_string(setupLine) + ")";
    line += ":";
    AppendFixed(line, value, 4, 7);
    report.WriteLine(line);
  };
  for (int32_t i = 0; i < network.Count(); ++i) {
    const std::string& name = network[i].name;
    const auto setups = network.SetupsOf(i);
    // A point never set up has no orientation of its own.
    if (setups.empty()) mean(name, 0, 0);
    for (int32_t k : setups) {
      const SetupOrientation& o = orientations_[static_cast<size_t>(k)];
      for (const OrientationTerm& t : o.terms) {
        line = name;
        line += "->";
        line += network[t.point].name;
        line += ":Dir.mas:";
        // The reading is shown with the offset added, as the rows use it.
        AppendFixed(line, NormalizeGrad(offset_ + t.reading), 2, 7);
        line += " ung.co:";
        AppendFixed(line, t.bearing, 2, 7);
        line += " Zi=";
        AppendFixed(line, t.Value(offset_), 2, 7);
        report.WriteLine(line);
      }
      mean(name, o.mean, setups.size() > 1 ? network.SetupAt(k).line : 0);
    }
  }
  if (offset_ != 0) {
    report.EndLine();
    line = "Pentru a evita directiile orientate, am adaugat la dir. masurate ";
    AppendFixed(line, offset_, 4, 5);
    line += " grade.";
    report.WriteLine(line);
  }
}

void PlaneModel::WriteEquationSections(const Network& network, TextFile& report) const {
  WriteHeading(report, "MATRICEA ECUATIILOR DE DIRECTIE SI DISTANTA");
  WriteEquationSection(network, directions_, "Ecuatii de directie:", report);
  WriteEquationSection(network, distances_, "Ecuatii de distanta:", report);
}

void PlaneModel::WriteCheck(const Network& network, TextFile& report) const {
  std::string line;
  WriteCheckSection(network, "VERIFICARE CORECTII (initial,compensare,final,diferenta)", check_, report,
                    [&](const CheckedSighting& c) {
                      if (c.hasDirection) {
                        WriteCheckLine(report, line, "--orientare:", c.theta, c.v, c.thetaF, c.directionDiff);
                      }
                      if (c.hasDistance) WriteCheckLine(report, line, "--distanta:", c.d, c.k, c.dF, c.distanceDiff);
                    });
}

void PlaneModel::WriteResults(const Network& network, const LsqResult& /*solution*/, TextFile& report) const {
  WriteAdjustedCoordinates(network, report);
  WriteUndetermined(network, report);
  WriteErrorEllipses(network, report);
}

bool PlaneModel::Adjusted(const Network& network, int32_t point) const {
  // undetermined_ is empty before TakeSolution, so until then a point counts as adjusted when it
  // has a position.
  if (static_cast<size_t>(point) < undetermined_.size()) return undetermined_[static_cast<size_t>(point)] == kAdjusted;
  return HasPosition(network[point]);  // before a solution is taken
}

void PlaneModel::WriteUndetermined(const Network& network, TextFile& report) const {
  // all_of is true on an empty vector, so nothing is written before a solution is taken.
  if (std::all_of(undetermined_.begin(), undetermined_.end(), [](char c) { return c == kAdjusted; })) return;
  WriteHeading(report, "PUNCTE NEDETERMINATE");
  for (int32_t s = 0; s < network.Count(); ++s) {
    const char state = undetermined_[static_cast<size_t>(s)];
    if (state == kWithoutCoordinates) {
      report.WriteLine(network[s].name + ": nu are coordonate; masuratorile nu ii fixeaza pozitia.");
    } else if (state == kNotFixed) {
      report.WriteLine(network[s].name +
                       ": masuratorile nu ii fixeaza pozitia; ramane cu coordonatele provizorii.");
    }
  }
  report.WriteLine("Punctele nedeterminate nu sunt in lista coordonatelor compensate (.TXT), in elipse si in "
                   "precizia punctelor. Masurati-le din inca o statie, sau si distanta.");
}

std::vector<std::string> PlaneModel::UndeterminedLines(const Network& network, const LsqResult& /*solution*/) const {
  std::vector<std::string> names;
  for (int32_t s = 0; s < network.Count(); ++s) {
    if (!Adjusted(network, s)) names.push_back(network[s].name);
  }
  if (names.empty()) return {};
  return {"Puncte nedeterminate, lasate in afara compensarii: " + NameList(names, 10)};
}

void PlaneModel::WriteAdjustedCoordinates(const Network& network, TextFile& report) const {
  WriteHeading(report, "COORDONATE COMPENSATE SI ABATERI");
  std::string line;
  for (int32_t i = 0; i < network.Count(); ++i) {
    if (!Adjusted(network, i)) continue;
    const Statie& s = network[i];
    const PlaneCorrection& c = corrections_[static_cast<size_t>(i)];
    line = s.name;
    line += ' ';
    AppendFixed(line, s.x + c.dx, 7, 3);
    line += ' ';
    AppendFixed(line, s.y + c.dy, 7, 3);
    line += ' ';
    AppendFixed(line, c.dx, 3, 7);
    line += ' ';
    AppendFixed(line, c.dy, 3, 7);
    report.WriteLine(line);
  }
}

void PlaneModel::WriteErrorEllipses(const Network& network, TextFile& report) const {
  WriteHeading(report, "ELIPSELE ERORILOR PENTRU DIRECTII");
  std::string line;
  report.WriteLine("De_la  La  Semiaxa_mare  Semiaxa_mica  Orientarea_semiaxei_mari");
  for (const RelativeEllipse& r : ellipses_) {
    line = network[r.station].name;
    line += ' ';
    line += network[r.point].name;
    line += ' ';
    AppendFixed(line, r.ellipse.major, 5, 5);
    line += "  ";
    AppendFixed(line, r.ellipse.minor, 5, 5);
    line += "  ";
    AppendFixed(line, r.ellipse.bearing, 5, 5);
    report.WriteLine(line);
  }
}

std::string PlaneModel::WriteLists(const Network& network, const std::string& baseName, OutputFiles& files) const {
  TextFile pro;
  TextFile txt;
  files.Rewrite(pro, MakeFileName(baseName, ".PRO"));
  files.Rewrite(txt, MakeFileName(baseName, ".TXT"));
  ListDigest digest;
  std::string line;
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& s = network[i];
    const PlaneCorrection& c = corrections_[static_cast<size_t>(i)];
    // Every point goes to <base>.PRO with x + dx and y + dy, an undetermined point with zero
    // correction. The digest covers these lines only and is the returned value.
    line = CoordinateLine(s.name, s.x + c.dx, s.y + c.dy, s.z, 5);
    digest.AddLine(line);
    pro.WriteLine(line);
    // The adjusted coordinates only; an undetermined point keeps its line
    // in <base>.PRO.
    if (Adjusted(network, i)) {
      txt.WriteLine(CoordinateLine(s.name, s.x + c.dx, s.y + c.dy, s.z, 3));
    }
  }
  pro.Close();
  txt.Close();
  return digest.Value();
}

namespace {

const char* const kCoordinateLabel = "Corectia maxima a coordonatelor (m):";

// dx and dy count as separate values, not as the length of the shift.
double LargestCoordinateCorrection(const std::vector<PlaneCorrection>& corrections) {
  LargestCorrection largest;
  for (const PlaneCorrection& c : corrections) {
    largest.Add(c.dx);
    largest.Add(c.dy);
  }
  return largest.Value();
}

}  // namespace

std::string PlaneModel::WriteClosing(const Network& network, TextFile& report) const {
  // Over every measurement; one the check did not reach counts as 0.
  LargestCorrection direction, distance;
  const std::vector<Measurement>& measurements = network.Measurements();
  for (size_t k = 0; k < measurements.size(); ++k) {
    const Measurement& m = measurements[k];
    // A measurement from a setup to its own station is skipped, as the check skips it.
    if (m.point == network.SetupAt(m.setup).station) continue;
    if (m.direction != NO_VALUE) direction.Add(directionCorrections_[k]);
    if (m.distance != NO_VALUE) distance.Add(distanceCorrections_[k]);
  }
  const std::string directionText = FormatFixed(direction.Value(), 5, 5);
  const std::string distanceText = FormatFixed(distance.Value(), 5, 5);
  const std::string coordinateText = FormatFixed(LargestCoordinateCorrection(corrections_), 5, 5);
  report.EndLine();
  report.WriteLine(std::string(kDirectionLabel) + " " + directionText);
  report.WriteLine(std::string(kDistanceLabel) + " " + distanceText);
  report.WriteLine(std::string(kCoordinateLabel) + " " + coordinateText);
  // The returned text joins each label to its value with no blank and the lines with CR LF; the
  // report lines have a blank.
  return kDirectionLabel + directionText + "\r\n" + kDistanceLabel + distanceText + "\r\n" + kCoordinateLabel +
         coordinateText;
}

std::string PlaneModel::ConvergenceLine(const Network& /*network*/) const {
  return kCoordinateLabel + FormatFixed(MaxCorrection(), 5, 5);
}

double PlaneModel::MaxCorrection() const { return LargestCoordinateCorrection(corrections_); }

double PlaneModel::PointCorrection(int32_t point) const {
  const PlaneCorrection& c = corrections_[static_cast<size_t>(point)];
  // This is the length of the shift: dx = 0.003 and dy = 0.004 give 0.005.
  return std::hypot(c.dx, c.dy);
}

std::vector<Observation> PlaneModel::EquationObservations() const { return observations_; }

// Per point, sx, sy and the 1-sigma ellipse are formed from the cofactor alone, with unit weight 1
// and not scaled by s0. A point with a removed x or y column, or one the solution leaves
// undetermined, stays not present.
std::vector<PointPrecision> PlanePrecision(const Network& network, const LsqResult& solution) {
  std::vector<PointPrecision> points(static_cast<size_t>(network.Count()));
  for (int32_t s = 0; s < network.Count(); ++s) {
    const int32_t x = 3 * s, y = 3 * s + 1;
    if (solution.unknowns.column[static_cast<size_t>(x)] < 0 || solution.unknowns.column[static_cast<size_t>(y)] < 0 ||
        solution.PointUndetermined(s)) {
      continue;
    }
    const double qxx = Cofactor(solution, x, x), qyy = Cofactor(solution, y, y), qxy = Cofactor(solution, x, y);
    PointPrecision& p = points[static_cast<size_t>(s)];
    p.present = true;
    p.sx = CheckedSqrt(std::fabs(qxx));
    p.sy = CheckedSqrt(std::fabs(qyy));
    const Ellipse e = ErrorEllipse(qxx, qyy, qxy, 1.0);
    p.major = e.major;
    p.minor = e.minor;
    p.bearing = e.bearing;
  }
  return points;
}

void PlaneModel::WritePointPrecision(const Network& network, const LsqResult& solution,
                                     const AdjustmentTests& /*tests*/, TextFile& report, TextFile& file) const {
  const std::vector<PointPrecision> points = PlanePrecision(network, solution);
  // f95 multiplies the 1-sigma axes to give the a95 and b95 columns.
  const double f95 = Ellipse95Factor();
  std::string line = "Precizia punctelor (m, 1 sigma; elipsa 95% = ";
  AppendFixed(line, f95, 0, 4);
  line += " x elipsa 1 sigma):";
  report.WriteLine(line);
  report.WriteLine("Punct  sx  sy  sp  a  b  orientare_a  a95  b95");
  file.WriteLine("point,x,y,sx,sy,sp,a,b,theta");
  for (int32_t s = 0; s < network.Count(); ++s) {
    const PointPrecision& p = points[static_cast<size_t>(s)];
    if (!p.present) continue;
    const Statie& st = network[s];
    // sp combines sx and sy: 0.003 and 0.004 give 0.005.
    const double sp = CheckedSqrt(p.sx * p.sx + p.sy * p.sy);
    line = st.name;
    for (double v : {p.sx, p.sy, sp, p.major, p.minor}) {
      line += ' ';
      AppendFixed(line, v, 0, 5);
    }
    line += ' ';
    AppendFixed(line, p.bearing, 0, 4);
    for (double v : {p.major * f95, p.minor * f95}) {
      line += ' ';
      AppendFixed(line, v, 0, 5);
    }
    report.WriteLine(line);
    line = CsvText(st.name);
    const PlaneCorrection& c = corrections_[static_cast<size_t>(s)];
    // The CSV gives the adjusted position with the corrections as damped by TakeSolution.
    for (double v : {st.x + c.dx, st.y + c.dy, p.sx, p.sy, sp, p.major, p.minor}) {
      line += ',';
      line += CsvNumber(v, 5);
    }
    line += ',';
    line += CsvNumber(p.bearing, 6);
    file.WriteLine(line);
  }
}

bool PlaneModel::Observed() const { return !directions_.empty() || !distances_.empty(); }

std::string PlaneModel::UnknownName(const Network& network, int32_t unknown) const {
  // An index past the point unknowns is looked up among the setups' orientation unknowns; below
  // it, index 3s + 2 names the orientation of point s's station.
  if (unknown >= 3 * network.Count()) {
    for (int32_t k = 0; k < network.SetupCount(); ++k) {
      if (OrientationUnknown(network, k) != unknown) continue;
      const Setup& setup = network.SetupAt(k);
      return "orientarea statiei " + network[setup.station].name + " (linia " + std::to_string(setup.line) + ")";
    }
  }
  const std::string& name = network[unknown / 3].name;
  switch (unknown % 3) {
    case 0:
      return "coordonata x a punctului " + name;
    case 1:
      return "coordonata y a punctului " + name;
    default:
      return "orientarea statiei " + name;
  }
}

const IterationKind& PlaneIterationKind() {
  // The fields are positional; the first six are the banner and solution-step texts that the
  // station-matrix Adjust2DIteration writes itself.
  static const IterationKind kind{"===============",
                                  "=  Iteratia 2D ",
                                  " =",
                                  ".",
                                  ".IDX",
                                  "Abaterea standard a unitatii de pondere 2D: s0=",
                                  ".OBS.csv",
                                  ".PTS.csv",
                                  "Compensare 2D",
                                  "nicio directie si nicio distanta nu a fost masurata intre doua puncte cu "
                                  "coordonate.",
                                  "coordonatelor",
                                  true};
  return kind;
}

PlaneIteration Adjust2DIteration(ModuleState& state, Console& console, IterationTimings* timings) {
  PlaneIteration it;
  // The first iteration after the provisional computation orients the
  // stations; the later ones carry the orientations and the offset on.
  std::optional<double> carried;
  if (state.planeIterationCount > 0) carried = state.orientationOffset;
  it.model = PlaneModel(PlaneConstrained(state), state.distanceCoefficient, carried);
  it.result = RunNextIteration(state, state.planeIterationCount, state.planeCorrection, PlaneIterationKind(), it.model,
                               console, timings);
  // The offset is stored whether or not the solution succeeded, so the next iteration carries it
  // on.
  state.orientationOffset = it.model.offset();
  if (it.result.solved) {
    PlaneSummary& summary = state.plane;
    summary.present = true;
    summary.s0Formed = it.result.tests.s0Formed;
    summary.s0 = it.result.tests.s0;
    summary.verdict = it.result.tests.Verdict();
    // The point precision is stored unscaled by s0, as PlanePrecision forms it.
    summary.points = PlanePrecision(state.network, it.result.solution);
    summary.flagged.clear();
    // Only observations flagged as blunders enter the summary, each with kind dir or dist and its
    // line.
    for (size_t k : it.result.tests.flagged) {
      if (it.result.tests.tests[k].flag != ObservationFlag::kBlunder) continue;
      const Observation& o = it.result.tests.observations[k];
      summary.flagged.push_back({o.from, o.to, o.kind == ObservationKind::kDirection ? "dir" : "dist", o.line});
    }
    summary.tests = SummarizeTests(it.result.tests, state.network);
    summary.tests.constrained = PlaneConstrained(state);
    summary.tests.reduced = DistancesReduced(state);
    summary.tests.local = state.networkFrame.on;
    summary.tests.distanceCoefficient = state.distanceCoefficient;
  }
  return it;
}

}  // namespace geo
