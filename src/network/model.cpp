/*
 * Keeps a station table with a name index in a ModuleState, sizes the link matrix to it, and
 * splits field text. AddStation appends and indexes a station, and ResetStations empties the
 * table, the index and the last index together. FindStation answers from the index when the index
 * covers the table and scans otherwise. ResetLinks sizes from lastStationIndex, so stations must
 * be added first.
 */
#include "network/model.h"

#include <algorithm>

namespace geo {

int32_t FindStation(const ModuleState& state, const std::string& name) {
  // Only indices up to lastStationIndex are searched, clipped to the table size; -1 gives count 0
  // and NOT_FOUND. The 64-bit sum keeps INT32_MAX + 1 from overflowing.
  const int64_t count = std::min<int64_t>(int64_t{state.lastStationIndex} + 1, int64_t(state.stations.size()));
  if (count <= 0) return NOT_FOUND;
  // The index is only trusted while it covers the whole table; a table built
  // by hand falls back to the scan.
  if (state.stationIndex.size() == state.stations.size()) {
    auto it = state.stationIndex.find(name);
    if (it == state.stationIndex.end()) return NOT_FOUND;
    // An index entry beyond count, or one naming another station, falls through to the scan.
    if (it->second < count && state.stations[size_t(it->second)].name == name) return it->second;
  }
  for (int64_t i = 0; i < count; ++i) {
    if (state.stations[size_t(i)].name == name) return int32_t(i);
  }
  return NOT_FOUND;
}

void ResetStations(ModuleState& state) {
  state.stations.clear();
  state.stationIndex.clear();
  state.lastStationIndex = -1;
}

int32_t AddStation(ModuleState& state, const std::string& name) {
  Statie s;
  s.name = name;
  state.stations.push_back(std::move(s));
  state.lastStationIndex = int32_t(state.stations.size()) - 1;
  // emplace keeps the first index of a name, which is what FindStation answers.
  state.stationIndex.emplace(name, state.lastStationIndex);
  return state.lastStationIndex;
}

void ResetLinks(ModuleState& state) {
  const size_t n = state.lastStationIndex >= 0 ? size_t(state.lastStationIndex) + 1 : 0;
  // Builds an n-by-n matrix of Legaturi with n = lastStationIndex + 1; any earlier links are
  // discarded.
  state.links.assign(n, std::vector<Legaturi>(n));
}

std::string NextField(std::string& line, char sep, bool& noSeparatorLeft) {
  std::string field;
  size_t p;
  for (;;) {
    p = line.find(sep);
    if (p == std::string::npos) break;
    if (p == 0) {
      line.erase(0, 1);
      field.clear();
    } else {
      field.assign(line, 0, p);
      line.erase(0, p + 1);
    }
    // Leading separators are dropped one at a time. "A," returns A with noSeparatorLeft false and
    // an empty line.
    if (!field.empty() || line.empty()) break;
  }
  noSeparatorLeft = p == std::string::npos;
  if (noSeparatorLeft) field = line;
  return field;
}

std::string NextField(std::string& line, char sep) {
  bool noSeparatorLeft;
  return NextField(line, sep, noSeparatorLeft);
}

std::string RemoveChar(const std::string& text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch != c) out.push_back(ch);
  }
  return out;
}

}  // namespace geo
