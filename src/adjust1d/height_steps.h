#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/model.h"
#include "numeric/lsq.h"
#include "textfile/textfile.h"

namespace geo {

// The steps of one height iteration, in the order Adjust1DIteration runs them.

// Applies a residual v (metres) of the height difference s*cos(zenith) to the
// observation: the horizontal distance s*sin(zenith) stays, the height
// difference becomes s*cos(zenith) + v; distance and zenith follow. The
// correction is cleared. Nothing changes when v is 0 or the sighting has no
// zenith or no distance.
void FoldHeightResidual(Legaturi& link);

// Adds every station's dz to its known z, clears dz, and folds back the
// residual of every sighting.
void ApplyPreviousHeightCorrections(ModuleState& state);

// Reads a coordinate list (name, x, y, z separated by blanks, read like the
// control-point file) and gives the stations found by name these
// coordinates; other lines are skipped.

// Weight of a height difference over the horizontal distance d (metres):
// the inverse square of d in kilometres.
double HeightWeight(double d);

// The height-difference equations with their report section.
EquationStore BuildHeightEquations(const ModuleState& state, bool constrained, TextFile& report);

// Sets dz of every station from the corrections (0 for a removed unknown).
void SetHeightCorrections(ModuleState& state, const std::vector<double>& corrections);

// Checks every sighting against the corrected heights, stores its residual in
// heightDiffCorrection and writes the check section; returns the sum of the
// differences.
double CheckHeightCorrections(ModuleState& state, bool constrained, TextFile& report);

// The correction of the largest absolute value, with its sign (the first of
// equal ones); -100000 when there is no station.
double LargestHeightCorrection(const ModuleState& state);

// Writes the heights list: name, x, y (as loaded) and z + dz, with the given
// number of decimals.
void WriteHeightList(const ModuleState& state, TextFile& file, int decimals);

}  // namespace geo
