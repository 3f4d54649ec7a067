/*
 * Builds the network's point, setup and measurement tables and their indexes as records are added.
 * Add must run before AddSetup on that point, and AddSetup before AddMeasurement for its setup,
 * since each appends the per-entry list the later call indexes into. setupsOf_, bySetup_ and
 * byTarget_ hold indices into setups_ and measurements_.
 */
#include "network/network.h"

#include <algorithm>

namespace geo {

int32_t Network::Find(const std::string& name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? NOT_FOUND : it->second;
}

int32_t Network::Add(const std::string& name) {
  const int32_t i = Count();
  Statie s;
  s.name = name;
  points_.push_back(std::move(s));
  index_.emplace(name, i);
  setupsOf_.emplace_back();
  byTarget_.emplace_back();
  return i;
}

int32_t Network::AddSetup(int32_t station, int32_t line, double instrumentHeight) {
  const int32_t k = SetupCount();
  Setup s;
  s.station = station;
  s.line = line;
  s.instrumentHeight = instrumentHeight;
  setups_.push_back(std::move(s));
  auto& of = setupsOf_[static_cast<size_t>(station)];
  // A point's first setup gets -1, because its orientation is the point's third unknown. Later
  // setups are numbered across the whole network: the second setups of two stations get 0 and 1 in
  // field-book order.
  extraIndex_.push_back(of.empty() ? -1 : extraCount_++);
  of.push_back(k);
  bySetup_.emplace_back();
  return k;
}

// Measurements come in field-book order and mostly in increasing order of
// their targets within a setup, so new ones are usually appended.
int32_t Network::AddMeasurement(const Measurement& m) {
  const int32_t k = static_cast<int32_t>(measurements_.size());
  measurements_.push_back(m);
  auto& row = bySetup_[static_cast<size_t>(m.setup)];
  // upper_bound places the new entry after any with the same target, so repeats stay in field-book
  // order.
  row.insert(std::upper_bound(row.begin(), row.end(), m.point,
                              [this](int32_t point, int32_t e) { return point < MeasurementAt(e).point; }),
             k);
  // By station, then setup, then field-book order: a later setup of a
  // smaller station goes before.
  auto& column = byTarget_[static_cast<size_t>(m.point)];
  const int32_t station = setups_[static_cast<size_t>(m.setup)].station;
  column.insert(std::upper_bound(column.begin(), column.end(), k,
                                 [&](int32_t, int32_t e) {
                                   const Measurement& o = MeasurementAt(e);
                                   const int32_t os = setups_[static_cast<size_t>(o.setup)].station;
                                   // Ties on station and setup compare false, so a new measurement
                                   // follows earlier ones of the same setup.
                                   return station != os ? station < os : m.setup < o.setup;
                                 }),
                k);
  return k;
}

bool Network::Measured(int32_t i, int32_t j) const {
  for (int32_t s : SetupsOf(i)) {
    for (int32_t k : MeasurementsOf(s)) {
      if (MeasurementAt(k).point == j) return true;
    }
  }
  return false;
}

}  // namespace geo
