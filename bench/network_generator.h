#pragma once
// Field books (.RAW) and control-point lists (.REP) of any size, made from
// known true coordinates, for benchmarks and tests.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/field_book_writer.h"
#include "textfile/console.h"
#include "textfile/format.h"

namespace geo::bench {

// The console of a benchmark: lines are dropped.
class QuietConsole : public Console {
 public:
  void WriteLine(const std::string&) override {}
  [[noreturn]] void EndProgram(int code) override { std::exit(code); }
};

enum class PointKind {
  kControl,       // listed in the control-point file
  kStation,       // set up and sighted with distances
  kIntersection,  // never set up, sighted with directions only
  kResection,     // set up, reads directions to known points, never sighted
};

struct TruePoint {
  std::string name;
  double x = 0;
  double y = 0;
  double z = 0;
  PointKind kind = PointKind::kStation;
  bool heightListed = false;  // a control point whose height is in the list
};

struct NetworkOptions {
  int points = 100;
  bool noise = false;  // 5 cc on directions, 10 cc on zenith angles, 2 mm on distances
  double distancePpm = 0;  // with noise: the distances' added part, per million of the distance
  int controlEvery = 11;   // one point in so many is a control point
  uint64_t seed = 1;
  double spacing = 150.0;  // metres between neighbouring points
  int sightings = 7;       // foresights per setup (nearest neighbours)
};

struct GeneratedNetwork {
  std::vector<TruePoint> points;
  std::string raw;  // the field book, CR LF line ends
  std::string rep;  // the control-point list
  int setups = 0;
  int sightings = 0;
};

namespace detail {

// A small deterministic generator (splitmix64), the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (double(Next() >> 11) * 0x1.0p-53); }
  double Normal(double sigma) {
    const double u1 = std::max(double(Next() >> 11) * 0x1.0p-53, 1e-300);
    const double u2 = double(Next() >> 11) * 0x1.0p-53;
    return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  }

 private:
  uint64_t state_;
};

inline double Round(double v, double unit) { return std::round(v / unit) * unit; }

inline double ToGrad(double r) { return r * 200.0 / M_PI; }

// Bearing in grads, clockwise from the x (north) axis, in [0, 400).
inline double BearingGrad(double dx, double dy) {
  double b = ToGrad(std::atan2(dy, dx));
  if (b < 0) b += 400.0;
  if (b >= 400.0) b -= 400.0;
  return b;
}

inline double Wrap400(double g) {
  while (g >= 400.0) g -= 400.0;
  while (g < 0.0) g += 400.0;
  return g;
}

}  // namespace detail

// Points on a jittered grid, set up in a serpentine walk that starts on two
// neighbouring control points; every station backsights a point set up
// before it and foresights its nearest neighbours. About one point in eleven
// (controlEvery) is a control point (two in three of them with a height),
// one in 29 is seen only with directions (intersection), one in 31 is a free
// setup that reads directions to known points (resection, set up last). Most sightings are
// slope distances with target heights; some are horizontal distances,
// direction-only sightings, zero target heights and side shots.
inline GeneratedNetwork GenerateNetwork(const NetworkOptions& opt) {
  using detail::Random;
  if (opt.points < 4) throw std::invalid_argument("a network needs at least 4 points");
  if (opt.controlEvery < 1) throw std::invalid_argument("control points are one in 1 or more");
  Random rnd(opt.seed);
  GeneratedNetwork net;
  const int n = opt.points;
  const int cols = int(std::ceil(std::sqrt(double(n))));
  const double s = opt.spacing;

  // True positions, on millimetres so the lists hold them exactly.
  std::vector<int> row(static_cast<size_t>(n)), col(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    TruePoint p;
    row[size_t(i)] = i / cols;
    col[size_t(i)] = i % cols;
    const double x = 420000.0 + row[size_t(i)] * s + rnd.Uniform(-0.25, 0.25) * s;
    const double y = 580000.0 + col[size_t(i)] * s + rnd.Uniform(-0.25, 0.25) * s;
    p.x = detail::Round(x, 0.001);
    p.y = detail::Round(y, 0.001);
    p.z = detail::Round(150.0 + 30.0 * std::sin(x / 700.0) + 20.0 * std::cos(y / 900.0) + rnd.Uniform(-2, 2), 0.001);
    net.points.push_back(p);
  }
  // Kinds. The walk starts on points 0 and 1: both control points.
  int controls = 0;
  for (int i = 0; i < n; ++i) {
    TruePoint& p = net.points[size_t(i)];
    if (i <= 1 || i % opt.controlEvery == 0 || i == n - 1) {
      p.kind = PointKind::kControl;
      p.heightListed = controls % 3 != 2;
      p.name = std::to_string(1001 + controls);
      ++controls;
    } else if (i % 29 == 5) {
      p.kind = PointKind::kIntersection;
      p.name = std::string("T").append(std::to_string(i));
    } else if (i % 31 == 7) {
      p.kind = PointKind::kResection;
      p.name = std::string("RS").append(std::to_string(i));
    } else {
      p.kind = PointKind::kStation;
      p.name = std::string("S").append(std::to_string(i));
    }
  }

  // Neighbours: the nearest points of the surrounding grid cells.
  auto neighbours = [&](int i, int count, auto accept) {
    std::vector<std::pair<double, int>> found;
    for (int dr = -2; dr <= 2; ++dr) {
      for (int dc = -2; dc <= 2; ++dc) {
        const int r = row[size_t(i)] + dr, c = col[size_t(i)] + dc;
        if (r < 0 || c < 0 || c >= cols) continue;
        const int j = r * cols + c;
        if (j == i || j >= n || !accept(j)) continue;
        const double dx = net.points[size_t(j)].x - net.points[size_t(i)].x;
        const double dy = net.points[size_t(j)].y - net.points[size_t(i)].y;
        found.push_back({dx * dx + dy * dy, j});
      }
    }
    std::sort(found.begin(), found.end());
    std::vector<int> out;
    for (size_t k = 0; k < found.size() && int(k) < count; ++k) out.push_back(found[k].second);
    return out;
  };

  // Setup order: serpentine over the rows; resections last.
  std::vector<int> order;
  const int rows = (n + cols - 1) / cols;
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < cols; ++k) {
      const int c = r % 2 == 0 ? k : cols - 1 - k;
      const int i = r * cols + c;
      if (i < n &&
          (net.points[size_t(i)].kind == PointKind::kControl || net.points[size_t(i)].kind == PointKind::kStation))
        order.push_back(i);
    }
  }
  for (int i = 0; i < n; ++i)
    if (net.points[size_t(i)].kind == PointKind::kResection) order.push_back(i);

  const int angleDecimals = opt.noise ? 4 : 12;
  const int distanceDecimals = opt.noise ? 3 : 11;
  std::vector<bool> setUp(size_t(n), false);
  test::FieldBookWriter raw;
  int details = 0;
  int sightingCount = 0;

  auto sighting = [&](int from, double ih, double orient, const char* tag, int to, double th, char kind) {
    const TruePoint& a = net.points[size_t(from)];
    const TruePoint& b = net.points[size_t(to)];
    raw.Sight(tag, b.name, th);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double hd = std::sqrt(dx * dx + dy * dy);
    const double dh = (b.z + th) - (a.z + ih);
    double dir = detail::Wrap400(detail::BearingGrad(dx, dy) - orient);
    double zen = detail::ToGrad(std::atan2(hd, dh));
    double sd = std::sqrt(hd * hd + dh * dh);
    double hdm = hd;
    if (opt.noise) {
      dir = detail::Wrap400(dir + rnd.Normal(0.0005));
      zen += rnd.Normal(0.001);
      const double sigma = 0.002 + opt.distancePpm * 1e-6 * hd;
      sd += rnd.Normal(sigma);
      hdm += rnd.Normal(sigma);
    }
    if (kind == 'V') {
      raw.AnglesOnly(dir, zen, angleDecimals);
    } else if (kind == 'H') {
      raw.Horizontal(dir, zen, hdm, angleDecimals, distanceDecimals);
    } else {
      raw.Slope(dir, zen, sd, angleDecimals, distanceDecimals);
    }
    ++sightingCount;
  };

  for (size_t k = 0; k < order.size(); ++k) {
    const int i = order[k];
    const TruePoint& p = net.points[size_t(i)];
    const double ih = detail::Round(rnd.Uniform(1.35, 1.70), 0.001);
    const double orient = rnd.Uniform(0.0, 400.0);
    raw.Setup(p.name, ih);
    ++net.setups;
    if (p.kind == PointKind::kResection) {
      const auto known = neighbours(i, 6, [&](int j) {
        const PointKind kind = net.points[size_t(j)].kind;
        return kind == PointKind::kControl || kind == PointKind::kStation;
      });
      for (int j : known) sighting(i, ih, orient, "FS      ", j, 1.5, 'V');
      setUp[size_t(i)] = true;
      continue;
    }
    // Backsight: the nearest point set up before (the first setup: point 1).
    const auto back = neighbours(i, 1, [&](int j) { return setUp[size_t(j)] || (k == 0 && j == 1); });
    int bs = back.empty() ? -1 : back[0];
    if (bs >= 0) {
      raw.BacksightPoint(net.points[size_t(bs)].name);
      sighting(i, ih, orient, "BS      ", bs, 1.5, 'S');
    }
    const auto fore = neighbours(i, opt.sightings,
                                 [&](int j) { return j != bs && net.points[size_t(j)].kind != PointKind::kResection; });
    for (int j : fore) {
      const uint64_t r = rnd.Next() % 100;
      const bool directionsOnly = net.points[size_t(j)].kind == PointKind::kIntersection;
      const char kind = directionsOnly ? 'V' : r < 8 ? 'H' : r < 12 ? 'V' : 'S';
      const double th = directionsOnly ? 0.0 : r >= 95 ? 0.0 : detail::Round(rnd.Uniform(1.3, 2.0), 0.001);
      sighting(i, ih, orient, "FS      ", j, th, kind);
    }
    // Side shots to details, and now and then to a neighbour.
    const int shots = int(rnd.Next() % 3);
    for (int d = 0; d < shots; ++d) {
      raw.Sight("SS      ", std::string("D").append(std::to_string(++details)), 1.5);
      const double direction = rnd.Uniform(0, 400);
      const double zenith = rnd.Uniform(97, 103);
      raw.Slope(direction, zenith, rnd.Uniform(5, 60));
    }
    if (k % 10 == 5) {
      for (int j : fore) {
        if (net.points[size_t(j)].kind == PointKind::kIntersection) continue;
        sighting(i, ih, orient, "SS      ", j, 1.5, 'S');
        break;
      }
    }
    setUp[size_t(i)] = true;
  }
  net.sightings = sightingCount;
  net.raw = raw.Text();

  // The control-point list, with a point that the field book never names.
  for (const TruePoint& p : net.points) {
    if (p.kind != PointKind::kControl) continue;
    std::string line = p.name + "  ";
    AppendFixed(line, p.x, 0, 3);
    line += "  ";
    AppendFixed(line, p.y, 0, 3);
    if (p.heightListed) {
      line += "  ";
      AppendFixed(line, p.z, 0, 3);
    }
    net.rep += line + "\r\n";
  }
  // Past 8998 control points the numbers reach 9999: the extra point then
  // takes a name no control point has.
  net.rep += std::string(1001 + controls > 9999 ? "X9999" : "9999") + "  400000.000  600000.000  100.000\r\n";
  return net;
}

// Writes <base>.RAW and <base>.REP.
inline void WriteNetworkFiles(const GeneratedNetwork& net, const std::string& base) {
  for (const auto& [suffix, text] : {std::pair<const char*, const std::string*>{".RAW", &net.raw},
                                     std::pair<const char*, const std::string*>{".REP", &net.rep}}) {
    std::ofstream out(base + suffix, std::ios::binary | std::ios::trunc);
    out << *text;
    if (!out) throw std::runtime_error("cannot write " + base + suffix);
  }
}

}  // namespace geo::bench
