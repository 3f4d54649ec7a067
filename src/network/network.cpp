#include "network/network.h"

#include <algorithm>

namespace geo {

namespace {

auto CellOf(std::vector<LinkCell>& row, int32_t j) {
  return std::lower_bound(row.begin(), row.end(), j, [](const LinkCell& c, int32_t p) { return c.point < p; });
}

}  // namespace

int32_t Network::Find(const std::string& name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? NOT_FOUND : it->second;
}

int32_t Network::Add(const std::string& name) {
  const int32_t i = Count();
  Statie s;
  s.name = name;
  stations_.push_back(std::move(s));
  index_.emplace(name, i);
  rows_.emplace_back();
  columns_.emplace_back();
  return i;
}

const Legaturi* Network::Link(int32_t i, int32_t j) const {
  return const_cast<Network*>(this)->Link(i, j);
}

Legaturi* Network::Link(int32_t i, int32_t j) {
  auto& row = rows_[static_cast<size_t>(i)];
  const auto it = CellOf(row, j);
  return it != row.end() && it->point == j ? &it->link : nullptr;
}

// Cells mostly come in increasing order within a setup, so new ones are
// usually appended.
Legaturi& Network::Measure(int32_t i, int32_t j) {
  auto& row = rows_[static_cast<size_t>(i)];
  auto it = CellOf(row, j);
  if (it != row.end() && it->point == j) return it->link;
  it = row.insert(it, LinkCell{j, Legaturi{}});
  auto& column = columns_[static_cast<size_t>(j)];
  column.insert(std::lower_bound(column.begin(), column.end(), i), i);
  return it->link;
}

}  // namespace geo
