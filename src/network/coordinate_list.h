#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/model.h"
#include "network/module_state.h"
#include "network/network.h"

namespace geo {

// A coordinate list (<base>.REP, <base>.PRO, ...): per line a name, x, y and
// an optional z (NO_VALUE without), separated by blanks or tabs (a
// spreadsheet's export); an empty line names no point. A line with more or
// fewer fields, and a coordinate that is not a number or is over 100000000 m
// either way, is an error naming the file (fileName), the line (number) and
// the field.
Reper ParseCoordinateLine(std::string_view line, const std::string& fileName, int32_t number);
// Every line of the list, the k-th line at index k - 1. A line is read before
// the end is tested, so an empty file gives one empty line.
std::vector<Reper> ReadCoordinateList(const std::string& fileName);
// Gives every station named in the list its x, y and z; lines of other names
// are passed over.
void LoadCoordinateList(Network& network, const std::string& fileName);
// The state's network at the coordinates of <base>.PRO: where the latest
// computation left every point (an iteration's corrections are in the list
// before they are in the network).
Network CurrentNetwork(const ModuleState& state);

// One line of a coordinate list: the name, then x, y and z, each (7, decimals),
// two blanks apart.
std::string CoordinateLine(const std::string& name, double x, double y, double z, int decimals);

}  // namespace geo
