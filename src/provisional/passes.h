#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geodesy/plane.h"
#include "network/module_state.h"
#include "network/network.h"
#include "network/readers.h"
#include "textfile/console.h"

namespace geo {

// A pair of rays that fixed a point by intersection: the two stations and
// their bearings to the point (grads).
struct IntersectionPair {
  int32_t a;
  double bearingA;
  int32_t b;
  double bearingB;
};

// A point labelled as fixed by intersection or resection, in the order the
// points were found; its position is the final one.
struct PointFix {
  bool resection = false;
  int32_t point = 0;
  double x = 0;
  double y = 0;
  int32_t sightings = 0;                // the entries of the point's list
  std::vector<IntersectionPair> pairs;  // intersection: the pairs that are its candidates
};

enum class CandidateKind : uint8_t { kPolar, kIntersection, kResection };

// One determination of a point: polar from a setup, the crossing of two
// rays, or a resection from three directions read at the point. A height
// candidate is a polar one with the height in at.x.
struct Candidate {
  CandidateKind kind = CandidateKind::kPolar;
  bool absurd = false;  // beyond the coordinate range, or a height beyond 100 km
  PlanePoint at;
  double sigma = 0;   // m, its expected error from the a priori precision
  double length = 0;  // m: the longest sight it rests on
  int32_t measurements[3] = {-1, -1, -1};  // polar 1, intersection 2, resection 3
};

// The candidates of one point from the current coordinates and orientations.
struct CandidateSet {
  std::vector<Candidate> list;
  int32_t polar = 0;     // polar candidates within the range
  int32_t rays = 0;      // oriented sightings of the point with a direction
  int32_t readings = 0;  // directions read at the point, in setups that read three known points or more
  void Clear() {
    list.clear();
    polar = rays = readings = 0;
  }
};

// What the final candidates say of a point that was not given.
struct PointCheck {
  FixMethod method = FixMethod::kOther;
  int32_t polar = 0;
  int32_t intersection = 0;
  int32_t resection = 0;
  double spread = 0;  // m: the farthest candidate from the point's position
  int32_t Candidates() const { return polar + intersection + resection; }
};

// Something the candidates show that the surveyor must see: candidates that
// disagree beyond their tolerance (a blunder sign), or absurd ones, left out.
struct CandidateWarning {
  enum class Kind : uint8_t { kDisagree, kAbsurdPosition, kAbsurdHeight } kind = Kind::kDisagree;
  int32_t point = 0;
  bool kept = true;  // the point still has coordinates (a height)
  std::vector<Candidate> candidates;  // those beyond tolerance, or the absurd ones
  std::vector<double> deviations;     // m, of each from the point's position (disagreement)
  int32_t others = 0;                 // candidates within tolerance (disagreement)
};

// Scratch space of the candidate computations, kept between points.
struct CandidateScratch {
  struct Ray {
    int32_t station;
    int32_t measurement;
    double bearing;
  };
  struct Reading {
    int32_t point;
    int32_t measurement;
    double direction;  // turned by 200 grads
  };
  std::vector<Ray> rays;
  std::vector<Reading> readings;
  std::vector<size_t> order;
  std::vector<double> values;
  std::vector<std::pair<double, double>> weighted;  // value, weight
};

// A measurement of a network point from a setup on another point, as the
// passes use it, kept together by target: the passes go through them many
// times.
struct Sight {
  int32_t setup = 0;
  int32_t station = 0;
  int32_t measurement = 0;
  double direction = NO_VALUE;   // grads
  double horizontal = NO_VALUE;  // m, times the coefficient; none without a zenith angle and a distance
};
// The same for the heights: what trigonometric levelling needs.
struct HeightSight {
  int32_t station = 0;
  int32_t measurement = 0;
  double instrumentHeight = 0;
  double heightDifference = 0;
  double targetHeight = 0;
  double length = 0;  // m, horizontal
};
// A direction of a setup to another point, kept together by setup.
struct TargetSight {
  int32_t point = 0;
  double direction = 0;  // grads
};

// What the passes of one provisional computation work with and find.
// The positions and orientations are mirrored in compact tables while the
// passes run (Position, SetPosition), written to the network as they change.
struct PassContext {
  // The network as it is now: the points placed are given, the sightings
  // are those it holds.
  PassContext(Network& n, Console& c, double k = 1.0);
  Network& network;
  Console& console;
  double coefficient;  // multiplies the horizontal distances
  int32_t activatedCount = 0;
  int32_t lastActivated = -1;  // the control point FreeNetworkStart brought in last
  int32_t refinements = 0;     // refinement passes
  double lastChange = 0;       // m, the largest move of the last refinement pass
  bool settled = true;         // the refinement ended under 1 mm
  // Coordinates (a height) given, not computed: the control points of a
  // constrained network, those a free network brought in.
  std::vector<uint8_t> given;
  std::vector<uint8_t> heightGiven;
  // The expected error of each placed point (m; 0 when given) and of each
  // setup's orientation (rad), from the a priori precision of the readings:
  // what makes one determination more reliable than another.
  std::vector<double> sigma;
  std::vector<double> orientationSigma;
  std::vector<int32_t> order;        // points placed, in the order found
  std::vector<int32_t> heightOrder;  // points given a height, in the order found
  std::vector<PointCheck> checks;    // per point, once the passes ended
  std::vector<PointFix> fixes;
  std::vector<CandidateWarning> warnings;
  // What the passes left out and why, for the report (a guarded tangent or
  // cotangent that could not be formed); each said once.
  std::vector<std::string> notes;
  std::unordered_set<std::string> noted;
  CandidateScratch scratch;
  // Per point its position and per setup its orientation, mirrored.
  std::vector<PlanePoint> positions;
  std::vector<double> orientations;
  std::vector<Sight> sights;  // by target
  std::vector<int32_t> sightsFrom;
  std::vector<HeightSight> heightSights;  // by target
  std::vector<int32_t> heightSightsFrom;
  std::vector<TargetSight> targets;  // by setup
  std::vector<int32_t> targetsFrom;

  const PlanePoint& Position(int32_t i) const { return positions[static_cast<size_t>(i)]; }
  bool Placed(int32_t i) const { return Position(i).x != NO_VALUE && Position(i).y != NO_VALUE; }
  // Neither coordinate: a point the passes may place.
  bool Unplaced(int32_t i) const { return Position(i).x == NO_VALUE && Position(i).y == NO_VALUE; }
  void SetPosition(int32_t i, const PlanePoint& p);
  double Orientation(int32_t setup) const { return orientations[static_cast<size_t>(setup)]; }
  bool Given(int32_t i) const { return given[static_cast<size_t>(i)] != 0; }
  std::span<const Sight> SightsOf(int32_t i) const { return Span(sights, sightsFrom, i); }
  std::span<const HeightSight> HeightSightsOf(int32_t i) const { return Span(heightSights, heightSightsFrom, i); }
  std::span<const TargetSight> TargetsOf(int32_t setup) const { return Span(targets, targetsFrom, setup); }

 private:
  template <class T>
  static std::span<const T> Span(const std::vector<T>& all, const std::vector<int32_t>& from, int32_t i) {
    const size_t a = static_cast<size_t>(from[static_cast<size_t>(i)]);
    const size_t b = static_cast<size_t>(from[static_cast<size_t>(i) + 1]);
    return {all.data() + a, b - a};
  }
};

// Limits of the candidates: rays that cross under 15 g or over 185 g, and
// resection triples as near the danger circle as that (circles of one size
// cutting under 15 g), are left out. A point with three polar candidates or
// more takes only those: three outvote a blunder. Rays and readings beyond
// these counts give one pair per ray, one triple per reading, spread over
// the horizon, so that the work grows with the sightings.
constexpr double kMinimumCut = 15.0;
constexpr double kMaximumCut = 185.0;
double DangerCircleLimit();
constexpr int32_t kEnoughPolar = 3;
constexpr size_t kAllPairsUpTo = 64;
constexpr size_t kAllTriplesUpTo = 16;
// Beyond these a candidate is absurd: the coordinate lists' range, and a
// height of 100 km.
constexpr double kLargestCoordinate = 1e8;
constexpr double kLargestHeight = 1e5;
// The refinement ends when no point moves by this much (m), or after so
// many passes; each pass moves a point half way to its new determination,
// since a full step makes neighbours that determine each other swing.
constexpr double kSettled = 0.001;
constexpr int32_t kMaximumRefinements = 25;
constexpr double kStep = 0.5;
// A candidate farther than this from its point's position disagrees (m;
// length the longest sight it rests on).
inline double Tolerance(double length) { return kCandidatesDisagree + 1e-4 * length; }

// The a priori precision the reliability of the determinations is judged
// on, that of the plane adjustment's weights: 4 cc of direction, 2 mm of
// centring, 5 mm + 3 mm/km of distance.
double DirectionSigma();  // rad
constexpr double kCentring = 0.002;
inline double DistanceSigma(double d) { return 0.005 + 3e-6 * d; }

// An orientation (grads) and its expected error (rad).
struct OrientationEstimate {
  double value = NO_VALUE;
  double sigma = 0;
};
// A robust weighted mean of orientation values (grads; the weights 1/rad^2):
// the weighted median, then the weighted mean of the values that agree with
// it (as CombinePosition), on the circle; about center instead of the
// median when there is one (a refinement). Reorders values; scratch is
// working space.
OrientationEstimate RobustOrientation(std::vector<std::pair<double, double>>& values, std::vector<double>& scratch,
                                      double center = NO_VALUE);
// The orientation of a setup from its sightings of placed points, each
// weighted by how well it fixes the orientation (a given point near a short
// sight weighs most: control points first); none when none is placed.
OrientationEstimate EstimateOrientation(PassContext& ctx, int32_t setup, double center = NO_VALUE);
// Sets it, unless the setup's orientation was given; fromCurrent: about
// its current value.
void OrientSetup(PassContext& ctx, int32_t setup, bool fromCurrent = false);

// The candidates of point i's plane position and of its height.
void PlaneCandidates(PassContext& ctx, int32_t i, CandidateSet& out);
void HeightCandidates(const PassContext& ctx, int32_t i, std::vector<Candidate>& out);
// The robust combination of the candidates within the range: the median
// (each coordinate's, weighted by 1 / sigma^2), then the weighted mean of the
// candidates that agree with it, those farther than six times their sigma
// (or the candidates' spread about the median) counting for nothing; about
// center instead of the median when there is one (a refinement starts
// from where the point is). False when there is none.
bool CombinePosition(const std::vector<Candidate>& candidates, CandidateScratch& scratch, PlanePoint& at,
                     const PlanePoint* center = nullptr);

// Brings in the next control point of a free network; false when none is left.
bool FreeNetworkStart(PassContext& ctx, const ControlPointData& data);
// Places every point it can reach, the most reliable first (the one whose
// best candidate has the smallest expected error), bringing in control
// points of a free network when nothing more can be placed; then refines
// every computed point from the latest values until it settles; heights the
// same way; then checks every point's candidates. An arithmetic failure
// names the point being determined.
void RunPasses(PassContext& ctx, const ControlPointData& data);

}  // namespace geo
