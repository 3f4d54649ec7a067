#pragma once
// Observation equations of generated networks, formed straight from true
// coordinates as the adjustments form them: for the sparse normal equations'
// benchmark and tests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "network_generator.h"
#include "numeric/matrix.h"

namespace geo::bench {

struct MeshPoint {
  double x = 0;
  double y = 0;
};

// Station `from` sights point `to` with a direction, a distance or both.
struct Sighting {
  int32_t from = 0;
  int32_t to = 0;
  bool direction = true;
  bool distance = true;
};

struct MeshNetwork {
  std::vector<MeshPoint> points;
  std::vector<Sighting> sightings;
};

// The equations over all unknowns (3 per point, x, y and orientation, for the
// plane; 1 per point for the heights): a known point's unknowns are in no
// equation, as the adjustments leave them without coefficient.
struct GeneratedEquations {
  int32_t unknowns = 0;
  SparseRows a;
  std::vector<double> p;
  std::vector<double> l;

  void Add(std::vector<std::pair<int32_t, double>> row, double weight, double freeTerm) {
    std::sort(row.begin(), row.end());
    for (const auto& [column, value] : row) {
      a.index.push_back(column);
      a.value.push_back(value);
    }
    a.start.push_back(a.index.size());
    ++a.rows;
    p.push_back(weight);
    l.push_back(freeTerm);
  }
};

// Points on a jittered grid (cols x rows, `spacing` metres apart, in the
// coordinates of a national projection: 4e5 to 6e5 m), each a station that
// sights its eight neighbours with a direction and a distance.
inline MeshNetwork Mesh(int32_t cols, int32_t rows, uint64_t seed, double spacing = 400.0) {
  detail::Random random(seed);
  MeshNetwork net;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      net.points.push_back({452000.0 + r * spacing + random.Uniform(-0.25, 0.25) * spacing,
                            517000.0 + c * spacing + random.Uniform(-0.25, 0.25) * spacing});
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      for (int32_t dr = -1; dr <= 1; ++dr) {
        for (int32_t dc = -1; dc <= 1; ++dc) {
          if ((dr == 0 && dc == 0) || r + dr < 0 || r + dr >= rows || c + dc < 0 || c + dc >= cols) continue;
          net.sightings.push_back({r * cols + c, (r + dr) * cols + c + dc});
        }
      }
    }
  }
  return net;
}

// Direction equations (grads; coefficients rho dy / D^2, the station's
// orientation -1; weight from 2 mm centring and 4 cc), then distance
// equations (metres; weight 1e6 / (5 + 3 D / 1e6)^2), with free terms of a
// few cc and millimetres.
inline GeneratedEquations PlaneEquations(const MeshNetwork& net, const std::vector<bool>& known, uint64_t seed) {
  const double rho = 200.0 / M_PI;
  detail::Random random(seed);
  GeneratedEquations eq;
  eq.unknowns = 3 * static_cast<int32_t>(net.points.size());
  for (const bool directions : {true, false}) {
    for (const Sighting& s : net.sightings) {
      if (directions ? !s.direction : !s.distance) continue;
      const MeshPoint& i = net.points[static_cast<size_t>(s.from)];
      const MeshPoint& j = net.points[static_cast<size_t>(s.to)];
      const double dx = j.x - i.x, dy = j.y - i.y, d = std::sqrt(dx * dx + dy * dy);
      double aj = dx / d, bj = dy / d;
      if (directions) {
        aj = -rho * dy / (d * d);
        bj = rho * dx / (d * d);
      }
      std::vector<std::pair<int32_t, double>> row;
      row.reserve(5);
      for (const auto& [point, sign] : {std::pair{s.from, -1.0}, std::pair{s.to, 1.0}}) {
        if (known[static_cast<size_t>(point)]) continue;
        row.emplace_back(3 * point, sign * aj);
        row.emplace_back(3 * point + 1, sign * bj);
      }
      if (directions) row.emplace_back(3 * s.from + 2, -1.0);
      if (row.empty()) continue;
      if (directions) {
        const double centring = rho * 0.002 / d;
        eq.Add(std::move(row), 1.0 / (centring * centring + 1.6e-7), random.Uniform(-1e-3, 1e-3));
      } else {
        const double sigma = 5 + 0.003 * d / 1000;
        eq.Add(std::move(row), 1e6 / (sigma * sigma), random.Uniform(-0.01, 0.01));
      }
    }
  }
  eq.a.cols = eq.unknowns;
  return eq;
}

// Height differences along the sightings with a distance: -1 at the station,
// +1 at the point, weight 1 / D^2 (D in km), free terms of a few centimetres.
inline GeneratedEquations HeightEquations(const MeshNetwork& net, const std::vector<bool>& known, uint64_t seed) {
  detail::Random random(seed);
  GeneratedEquations eq;
  eq.unknowns = static_cast<int32_t>(net.points.size());
  for (const Sighting& s : net.sightings) {
    if (!s.distance) continue;
    const MeshPoint& i = net.points[static_cast<size_t>(s.from)];
    const MeshPoint& j = net.points[static_cast<size_t>(s.to)];
    const double km = std::hypot(j.x - i.x, j.y - i.y) / 1000;
    std::vector<std::pair<int32_t, double>> row;
    if (!known[static_cast<size_t>(s.from)]) row.emplace_back(s.from, -1.0);
    if (!known[static_cast<size_t>(s.to)]) row.emplace_back(s.to, 1.0);
    if (!row.empty()) eq.Add(std::move(row), 1.0 / (km * km), random.Uniform(-0.03, 0.03));
  }
  eq.a.cols = eq.unknowns;
  return eq;
}

// The design matrix of the unknowns that some equation determines (a
// coefficient above the zero threshold), renumbered in increasing order;
// `column` receives each unknown's kept column, -1 for one left out.
inline SparseRows KeptColumns(const SparseRows& a, std::vector<int32_t>& column) {
  column.assign(static_cast<size_t>(a.cols), -1);
  for (size_t e = 0; e < a.index.size(); ++e) {
    if (std::fabs(a.value[e]) > PIVOT_EPSILON) column[static_cast<size_t>(a.index[e])] = 0;
  }
  SparseRows kept;
  for (int32_t& c : column) {
    if (c == 0) c = kept.cols++;
  }
  kept.rows = a.rows;
  for (int32_t r = 0; r < a.rows; ++r) {
    for (size_t e = a.Begin(r); e < a.End(r); ++e) {
      const int32_t c = column[static_cast<size_t>(a.index[e])];
      if (c < 0) continue;
      kept.index.push_back(c);
      kept.value.push_back(a.value[e]);
    }
    kept.start.push_back(kept.index.size());
  }
  return kept;
}

}  // namespace geo::bench
