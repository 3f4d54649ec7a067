#pragma once
#include <cstdint>
#include <string>

#include "network/model.h"
#include "numeric/lsq.h"
#include "textfile/console.h"
#include "textfile/textfile.h"

namespace geo {

// The steps of one plane iteration, in the order Adjust2DIteration runs them.

// Where one iteration spends its time (seconds), for the benchmarks.
struct Adjust2DTimings {
  double equations = 0;  // orientation and the equations with their report lines
  LsqTimings lsq;
  double solve = 0;    // the whole least-squares part (lsq and what it does besides)
  double results = 0;  // check, adjusted coordinates, ellipses, lists
  double total = 0;
};

// Adds dx, dy to the stations' coordinates and the direction and distance
// corrections to the observations, and clears them.
void ApplyPreviousCorrections(ModuleState& state);

// Gives the stations named in the coordinate list (name, x, y, z separated by
// blanks) these coordinates; other lines are skipped.
// <base>.PRO, then in the constrained mode <base>.REP.
void LoadCurrentCoordinates(ModuleState& state);

// A direction free term (grads) brought into -200..200.
double DirectionFreeTerm(double z, double orientation);

// Orients every station and writes the section; returns the orientation
// offset (0 or 10 grads) added to every measured direction of the iteration.
double OrientStations(ModuleState& state, TextFile& report);

// Weights in the units of the equations: 1/grad^2 and 1/m^2.
double DirectionWeight(double d);
double DistanceWeight(double d);

void BuildDirectionEquations(const ModuleState& state, double offset, TextFile& report, EquationStore& equations);
void BuildDistanceEquations(const ModuleState& state, TextFile& report, EquationStore& equations);

// Stores the corrections of the observations in the link table, writes the
// check section and the verdict; true for success.
bool CheckCorrections(ModuleState& state, double offset, TextFile& report);
void WriteAdjustedCoordinates(const ModuleState& state, TextFile& report);
// Relative error ellipse of each sighting with a direction, from the cofactor
// blocks of the x/y unknowns of both points.
void WriteErrorEllipses(const ModuleState& state, const LsqResult& solution, TextFile& report);
// <base>.PRO and <base>.TXT.
void WriteCoordinateLists(const ModuleState& state);

// The correction of the largest absolute value, with its sign (the first of
// equal ones); -100000 when there is none.
struct LargestCorrections {
  double direction = -100000;
  double distance = -100000;
};
LargestCorrections FindLargestCorrections(const ModuleState& state);

// The whole iteration; timings filled when given.
void Adjust2DIteration(ModuleState& state, Console& console, MessageBoxes& messages, Adjust2DTimings* timings);

}  // namespace geo
