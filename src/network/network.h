#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "network/model.h"

namespace geo {

// The network of one field book: the points in the order their names first
// occurred, the setups in field-book order, and every measurement of a
// network point, with indexes by setup and by target. It grows with the
// sightings, not with the square of the points.
class Network {
 public:
  int32_t Count() const { return static_cast<int32_t>(points_.size()); }
  Statie& operator[](int32_t i) { return points_[static_cast<size_t>(i)]; }
  const Statie& operator[](int32_t i) const { return points_[static_cast<size_t>(i)]; }
  std::vector<Statie>::iterator begin() { return points_.begin(); }
  std::vector<Statie>::iterator end() { return points_.end(); }
  std::vector<Statie>::const_iterator begin() const { return points_.begin(); }
  std::vector<Statie>::const_iterator end() const { return points_.end(); }

  // The index of the point of that name (exact, case counts), or NOT_FOUND.
  int32_t Find(const std::string& name) const;
  // Appends a point; its name must not be in the table yet.
  int32_t Add(const std::string& name);

  // Setups, in field-book order.
  int32_t AddSetup(int32_t station, int32_t line, double instrumentHeight);
  int32_t SetupCount() const { return static_cast<int32_t>(setups_.size()); }
  Setup& SetupAt(int32_t k) { return setups_[static_cast<size_t>(k)]; }
  const Setup& SetupAt(int32_t k) const { return setups_[static_cast<size_t>(k)]; }
  const std::vector<Setup>& Setups() const { return setups_; }
  // The setups on point i, in field-book order.
  std::span<const int32_t> SetupsOf(int32_t i) const { return setupsOf_[static_cast<size_t>(i)]; }

  // Measurements, in field-book order; their setup must exist.
  int32_t AddMeasurement(const Measurement& m);
  const Measurement& MeasurementAt(int32_t k) const { return measurements_[static_cast<size_t>(k)]; }
  // Its values may change; its setup and point may not (they are indexed).
  Measurement& MeasurementAt(int32_t k) { return measurements_[static_cast<size_t>(k)]; }
  const std::vector<Measurement>& Measurements() const { return measurements_; }
  // Those of setup s, in index order of their targets (repeated ones in
  // field-book order).
  std::span<const int32_t> MeasurementsOf(int32_t setup) const { return bySetup_[static_cast<size_t>(setup)]; }
  // Those of point j as target, by station, setup and field-book order.
  std::span<const int32_t> SightingsOf(int32_t j) const { return byTarget_[static_cast<size_t>(j)]; }
  // Whether some setup on point i measured point j.
  bool Measured(int32_t i, int32_t j) const;

  // Side shots of points outside the network, in field-book order.
  void AddSideShot(SideShot s) { sideShots_.push_back(std::move(s)); }
  const std::vector<SideShot>& SideShots() const { return sideShots_; }

  // The first unknown of setups beyond each station's first: every point
  // has three (x, y and the orientation of its first setup); the others
  // follow, one per further setup in field-book order.
  int32_t ExtraSetupIndex(int32_t setup) const { return extraIndex_[static_cast<size_t>(setup)]; }
  int32_t ExtraSetupCount() const { return extraCount_; }

 private:
  std::vector<Statie> points_;
  std::unordered_map<std::string, int32_t> index_;
  std::vector<std::vector<int32_t>> setupsOf_;
  std::vector<Setup> setups_;
  std::vector<int32_t> extraIndex_;  // per setup; -1 for a station's first
  int32_t extraCount_ = 0;
  std::vector<Measurement> measurements_;
  std::vector<std::vector<int32_t>> bySetup_;
  std::vector<std::vector<int32_t>> byTarget_;
  std::vector<SideShot> sideShots_;
};

// The unknowns of a plane adjustment: x, y and the first setup's orientation
// of every point (3 i, 3 i + 1, 3 i + 2), then one orientation per further
// setup (3 n + k).
inline int32_t OrientationUnknown(const Network& net, int32_t setup) {
  const int32_t extra = net.ExtraSetupIndex(setup);
  return extra < 0 ? 3 * net.SetupAt(setup).station + 2 : 3 * net.Count() + extra;
}

}  // namespace geo
