#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "network/model.h"

namespace geo {

// A measured pair: the sighted point and what was measured to it.
struct LinkCell {
  int32_t point;
  Legaturi link;
};

// The station table and the link table of one network, kept consistent: the
// stations in the order their names first occurred, a name index, and per
// station the cells it measured, in index order of the points, with the
// stations that measured each point. A pair never measured has no cell, so
// the tables grow with the sightings, not with the square of the points.
class Network {
 public:
  int32_t Count() const { return static_cast<int32_t>(stations_.size()); }
  Statie& operator[](int32_t i) { return stations_[static_cast<size_t>(i)]; }
  const Statie& operator[](int32_t i) const { return stations_[static_cast<size_t>(i)]; }
  std::vector<Statie>::iterator begin() { return stations_.begin(); }
  std::vector<Statie>::iterator end() { return stations_.end(); }
  std::vector<Statie>::const_iterator begin() const { return stations_.begin(); }
  std::vector<Statie>::const_iterator end() const { return stations_.end(); }

  // The index of the station of that name (exact, case counts), or NOT_FOUND.
  int32_t Find(const std::string& name) const;
  // Appends a station; its name must not be in the table yet.
  int32_t Add(const std::string& name);

  // The cell of station i towards point j; nullptr when never measured.
  const Legaturi* Link(int32_t i, int32_t j) const;
  Legaturi* Link(int32_t i, int32_t j);
  // The cell, created with nothing measured when it is new.
  Legaturi& Measure(int32_t i, int32_t j);
  // The cells of station i, in index order of the points.
  std::span<const LinkCell> Row(int32_t i) const { return rows_[static_cast<size_t>(i)]; }
  std::span<LinkCell> Row(int32_t i) { return rows_[static_cast<size_t>(i)]; }
  // The stations that measured point j, in index order.
  const std::vector<int32_t>& Column(int32_t j) const { return columns_[static_cast<size_t>(j)]; }

 private:
  std::vector<Statie> stations_;
  std::unordered_map<std::string, int32_t> index_;
  std::vector<std::vector<LinkCell>> rows_;
  std::vector<std::vector<int32_t>> columns_;
};

}  // namespace geo
