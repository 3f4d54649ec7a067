#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/adjustment_summary.h"
#include "network/network.h"

namespace geo {

// The precision of a point's adjusted plane position, at one sigma: the
// standard deviations of x and y and the absolute error ellipse (m; the
// bearing of the major axis in grads).
struct PointPrecision {
  bool present = false;  // false: the point's position was not adjusted
  double sx = 0;
  double sy = 0;
  double major = 0;
  double minor = 0;
  double bearing = 0;
};

// An observation the statistics flag as a possible gross error.
struct FlaggedObservation {
  int32_t from;
  int32_t to;
  std::string kind;  // "dir", "dist" or "dh"
  int32_t line = 0;  // of its measurement in the field book
};

// What the latest plane adjustment found, for the plan and the exports.
struct PlaneSummary {
  bool present = false;  // false: no plane adjustment since the provisional computation
  bool s0Formed = false;
  double s0 = 0;
  std::string verdict;                 // the global test's verdict, e.g. "ACCEPTAT"
  std::vector<PointPrecision> points;  // per station, in table order
  std::vector<FlaggedObservation> flagged;
  PlaneTestSummary tests;
};

// How the provisional computation fixed a point that was not given.
enum class FixMethod : uint8_t { kOther, kIntersection, kResection };

// A side-shot point of "Calcul radiate": the polar point of a side shot of a
// point outside the network, as written to <base>.RAD.
struct RadiatedPoint {
  std::string name;
  double x = 0;
  double y = 0;
  double z = NO_VALUE;  // when the station's height, both heights and a zenith angle are known
  int32_t station = 0;
};

// How well the provisional computation placed a point: from how many
// candidates, and how far apart they lie (m); 0 candidates for a given
// point or one not placed.
struct ProvisionalQuality {
  int32_t candidates = 0;
  double spread = 0;
};

// Candidates of a point farther apart than this (m), plus 1e-4 of the
// longest sight they rest on, disagree: the provisional computation warns.
constexpr double kCandidatesDisagree = 0.5;

// A network without control points placed in a frame of its own: the first
// station at x, y with the height z, the bearing to its first target 0.
struct LocalFrame {
  bool on = false;
  double x = 1000;
  double y = 1000;
  double z = 100;
  friend bool operator==(const LocalFrame&, const LocalFrame&) = default;
};

// What the window and the computations share: the chosen file, the
// options, the counters and the network of the latest provisional
// computation.
struct ModuleState {
  std::string baseName;  // the chosen file's path without its extension
  int32_t constrainedAdjustment = 1;  // 1: the control points keep their coordinates
  int32_t correctDistances = 0;       // 1: distances reduced to the projection plane
  LocalFrame localFrame;              // for the next provisional computation ("Sistem local")
  bool writeDumps = true;             // the adjustments write their intermediate matrices
  int32_t errorFlag = 0;              // 1: the latest adjustment found no solution
  int32_t planeIterationCount = 0;
  int32_t heightIterationCount = 0;
  HeightSummary heights;  // of the latest height adjustment
  double distanceCoefficient = 1.0;  // of the latest provisional computation
  double orientationOffset = 0;      // grads, decided by the first plane iteration
  // The largest coordinate (height) correction of the latest plane (height)
  // click that had a solution, by magnitude with its sign: whether the next
  // click diverges, whether the clicks have converged. Only a click since
  // the provisional computation (its count above 0) has one.
  double planeCorrection = NO_VALUE;
  double heightCorrection = NO_VALUE;
  // The network of the latest provisional computation, at the coordinates
  // of the latest computation (those it wrote to <base>.PRO) and with the
  // setups' orientations of the latest plane iteration.
  Network network;
  // The frame the latest provisional computation placed the network in
  // (off: the control points placed it); the adjustments follow it, whatever
  // the ticks say since.
  LocalFrame networkFrame;
  std::vector<FixMethod> fixMethods;  // per station, of the latest provisional computation
  std::vector<ProvisionalQuality> provisionalQuality;  // per point, of the latest provisional computation
  PlaneSummary plane;
  // What the program last wrote to <base>.PRO: a different file is a hand
  // edit, which the next iteration takes.
  std::string coordinateListDigest;
  // The side shots of the latest "Calcul radiate" since the provisional
  // computation; none before.
  bool radiated = false;
  std::vector<RadiatedPoint> radiatedPoints;

  // -1 without stations; the computations that need a network want it above 0.
  int32_t LastStationIndex() const { return network.Count() - 1; }
};

// The plane adjustment holds the control points fixed; a network in a local
// frame has none, and adjusts free over all its points.
inline bool PlaneConstrained(const ModuleState& state) {
  return state.constrainedAdjustment == 1 && !state.networkFrame.on;
}
// The height adjustment holds the control points' heights; in a local frame,
// the first station's (its only given point).
inline bool HeightConstrained(const ModuleState& state) {
  return state.constrainedAdjustment == 1 || state.networkFrame.on;
}
// Distances are reduced to the projection plane; a local frame is no
// projection.
inline bool DistancesReduced(const ModuleState& state) { return state.correctDistances == 1 && !state.networkFrame.on; }

// The options in the words the report and <base>.VEL use.
inline constexpr std::string_view kConstrainedOption = "compensare constransa pe reperi";
inline constexpr std::string_view kReduceOption = "distante reduse la planul de proiectie";
inline constexpr std::string_view kLocalOption = "sistem local";

// The line by which each report section names the options it ran with:
// "Optiuni: compensare constransa pe reperi: da; distante reduse la planul de
// proiectie: nu", followed by "; sistem local: da" for a network in a local
// frame (which is never constrained nor reduced).
inline std::string OptionsLine(const ModuleState& state) {
  std::string line = "Optiuni: ";
  line.append(kConstrainedOption).append(PlaneConstrained(state) ? ": da; " : ": nu; ");
  line.append(kReduceOption).append(DistancesReduced(state) ? ": da" : ": nu");
  if (state.networkFrame.on) line.append("; ").append(kLocalOption).append(": da");
  return line;
}

}  // namespace geo
