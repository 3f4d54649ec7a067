#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// A point fixed by intersection or resection, in the order the passes fixed
// them.
struct PointFix {
  bool resection = false;
  int32_t point = 0;
  double x = 0;
  double y = 0;
  int32_t sightings = 0;                 // the entries of the point's list
  std::vector<IntersectionPair> pairs;  // intersection: the pairs that entered the mean
};

// What the passes of one provisional computation work with and find.
struct PassContext {
  PassContext(Network& n, Console& c, double k = 1.0) : network(n), console(c), coefficient(k) {}
  Network& network;
  Console& console;
  double coefficient;  // multiplies the horizontal distances
  int32_t progressFlag = 0;
  int32_t activatedCount = 0;
  int32_t passCount = 0;
  std::vector<PointFix> fixes;
  // What the passes left out and why, for the report (a guarded tangent or
  // cotangent that could not be formed).
  std::vector<std::string> notes;
};

// The steps of one station's turn in a pass: each of its setups is oriented
// and places its polar points, then the station itself is tried by
// intersection and resection (S its working copy).
void OrientSetup(PassContext& ctx, int32_t setup);
void FixPolarPoints(PassContext& ctx, int32_t setup);
// Each fixes S (and station i in the table) by the mean over the pairs of
// rays (intersection) or the triples of directions (resection) that give a
// position; false when the point could not be fixed that way.
bool IntersectPoint(PassContext& ctx, int32_t i, Statie& S);
bool ResectPoint(PassContext& ctx, int32_t i, Statie& S);
// Brings in the next control point of a free network; false when none is left.
bool FreeNetworkStart(PassContext& ctx, const ControlPointData& data);
// Repeats the passes until one ends without progress. An arithmetic failure
// names the point whose turn it was.
void RunPasses(PassContext& ctx, const ControlPointData& data);

}  // namespace geo
