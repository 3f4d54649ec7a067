/*
 * Computes a reference least-squares adjustment of a plane network in long double, independent of
 * the program's own iterations. It turns each direction and each horizontal distance between
 * placed points into one observation row, gives unknowns to the x and y of free points and to the
 * orientation of each setup with a direction, then takes Gauss-Newton steps until the largest
 * correction falls below 1e-13 or 50 steps pass. At the solution it reports f, s0, per-observation
 * residuals and redundancy numbers, relative ellipses for each direction, the adjusted coordinates
 * and the orientations in [0, 400) grads.
 */
#include "oracle.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace geo::test {

namespace {

using Real = long double;
// Radians to grads: a full turn of 2π becomes 400.
const Real kRho = 200.0L / std::numbers::pi_v<long double>;

// The inverse of a symmetric positive definite matrix by Gauss-Jordan with
// partial pivoting.
std::vector<std::vector<Real>> Inverse(std::vector<std::vector<Real>> a) {
  const size_t n = a.size();
  std::vector<std::vector<Real>> r(n, std::vector<Real>(n, 0));
  for (size_t i = 0; i < n; ++i) r[i][i] = 1;
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t i = c + 1; i < n; ++i) {
      if (std::fabs(a[i][c]) > std::fabs(a[p][c])) p = i;
    }
    // Rows are swapped in both a and r so r keeps collecting exactly the row operations applied to
    // a.
    std::swap(a[c], a[p]);
    std::swap(r[c], r[p]);
    const Real pivot = a[c][c];
    if (pivot == 0) throw std::runtime_error("oracle: singular normal matrix");
    for (size_t j = 0; j < n; ++j) {
      a[c][j] /= pivot;
      r[c][j] /= pivot;
    }
    for (size_t i = 0; i < n; ++i) {
      // Rows already zero in the pivot column need no elimination.
      if (i == c || a[i][c] == 0) continue;
      const Real f = a[i][c];
      for (size_t j = 0; j < n; ++j) {
        a[i][j] -= f * a[c][j];
        r[i][j] -= f * r[c][j];
      }
    }
  }
  return r;
}

// One row of the adjustment; setup picks the orientation unknown a direction uses.
struct Obs {
  int32_t from;
  int32_t to;
  int32_t setup;
  bool direction;
  Real measured;  // grads or metres
};

}  // namespace

OracleResult AdjustByGaussNewton(const Network& network, bool constrained, double k,
                                 const std::map<std::string, std::pair<double, double>>& start) {
  const int32_t n = network.Count();
  std::vector<Real> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
  std::vector<bool> placed(static_cast<size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    const Statie& st = network[s];
    auto it = start.find(st.name);
    // A name in start overrides the network's coordinates; other points keep their own.
    x[s] = it != start.end() ? it->second.first : st.x;
    y[s] = it != start.end() ? it->second.second : st.y;
    // Points with no coordinates are left out, and so is every measurement touching them.
    placed[s] = x[s] != NO_VALUE && y[s] != NO_VALUE;
  }
  // Every measurement, in the program's order: by station, setup and
  // target, directions first.
  std::vector<Obs> obs;
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < n; ++i) {
      if (!placed[i]) continue;
      for (int32_t setup : network.SetupsOf(i)) {
        for (int32_t q : network.MeasurementsOf(setup)) {
          const Measurement& c = network.MeasurementAt(q);
          const int32_t j = c.point;
          if (j == i || !placed[j]) continue;
          if (pass == 0 && c.direction != NO_VALUE) obs.push_back({i, j, setup, true, c.direction});
          // In a constrained adjustment both ends of a control-to-control distance are fixed, so
          // that distance has no unknown and is dropped.
          const bool fixed = constrained && network[i].isControl == 1 && network[j].isControl == 1;
          if (pass == 1 && c.distance != NO_VALUE && !fixed) {
            // Slope distance times sin(zenith) gives the horizontal distance, scaled by k; at
            // zenith 100 grads sin is 1, so 300.000 stays 300.000·k.
            const Real h = c.distance * std::sin(c.zenith * std::numbers::pi_v<long double> / 200) * k;
            obs.push_back({i, j, setup, false, h});
          }
        }
      }
    }
  }
  // Unknowns: x and y of each free placed point, the orientation of each
  // setup with a direction.
  const size_t setups = static_cast<size_t>(network.SetupCount());
  // Unknown indexes follow first appearance in obs, x and y adjacent; -1 marks a fixed control
  // point or a setup without a direction.
  std::vector<int32_t> ix(static_cast<size_t>(n), -1), iy(static_cast<size_t>(n), -1), io(setups, -1);
  int32_t u = 0;
  for (const Obs& o : obs) {
    for (int32_t s : {o.from, o.to}) {
      if (ix[s] < 0 && !(constrained && network[s].isControl == 1)) {
        ix[s] = u++;
        iy[s] = u++;
      }
    }
    if (o.direction && io[o.setup] < 0) io[o.setup] = u++;
  }
  std::vector<Real> orient(setups, 0);
  std::vector<bool> started(setups, false);
  for (const Obs& o : obs) {  // a start for each orientation: its first sighting
    if (!o.direction || started[o.setup]) continue;
    // The start orientation is the provisional bearing, atan2 of dy over dx, less the reading.
    const Real b = std::atan2(y[o.to] - y[o.from], x[o.to] - x[o.from]) * kRho;
    orient[o.setup] = b - o.measured;
    started[o.setup] = true;
  }

  OracleResult result;
  const size_t m = obs.size();
  std::vector<std::vector<Real>> A(m, std::vector<Real>(static_cast<size_t>(u), 0));
  std::vector<Real> f(m), p(m);
  std::vector<std::vector<Real>> Q;
  auto form = [&] {
    for (size_t r = 0; r < m; ++r) {
      const Obs& o = obs[r];
      std::fill(A[r].begin(), A[r].end(), 0);
      const Real dx = x[o.to] - x[o.from], dy = y[o.to] - y[o.from];
      const Real d2 = dx * dx + dy * dy, d = std::sqrt(d2);
      Real ax, ay;
      if (o.direction) {
        Real v = std::atan2(dy, dx) * kRho - orient[o.setup] - o.measured;
        // remainder folds the misclosure into [-200, 200], so a reading of 399.999 against a
        // bearing just past 0 gives a few cc rather than almost a whole turn.
        v = std::remainder(v, 400.0L);
        f[r] = v;
        ax = -kRho * dy / d2;
        ay = kRho * dx / d2;
        // The direction variance adds a 2 mm centring error turned into grads at distance d to a
        // constant; at d = 250 the centring term is about 0.00051 grads.
        const Real centring = kRho * 0.002L / d;
        p[r] = 1 / (centring * centring + 1.6e-7L);
        A[r][io[o.setup]] = -1;
      } else {
        f[r] = d - o.measured;
        ax = dx / d;
        ay = dy / d;
        // Sigma is in millimetres, 5 plus 3 per kilometre; the 1e6 turns the weight into inverse
        // square metres.
        const Real sigma = 5 + 0.003L * d / 1000;
        p[r] = 1e6L / (sigma * sigma);
      }
      // The target's coordinates enter with the derivative's sign, the station's with the opposite
      // sign.
      if (ix[o.to] >= 0) {
        A[r][ix[o.to]] += ax;
        A[r][iy[o.to]] += ay;
      }
      if (ix[o.from] >= 0) {
        A[r][ix[o.from]] -= ax;
        A[r][iy[o.from]] -= ay;
      }
    }
  };
  // After a break, iterations holds the step whose correction fell below the threshold; it reads
  // 51 if none did.
  for (result.iterations = 1; result.iterations <= 50; ++result.iterations) {
    form();
    std::vector<std::vector<Real>> N(static_cast<size_t>(u), std::vector<Real>(static_cast<size_t>(u), 0));
    std::vector<Real> b(static_cast<size_t>(u), 0);
    for (size_t r = 0; r < m; ++r) {
      for (int32_t a = 0; a < u; ++a) {
        if (A[r][a] == 0) continue;
        // f is computed minus measured, so the step is -Q·b with b = AᵀPf.
        b[a] += A[r][a] * p[r] * f[r];
        for (int32_t c = 0; c < u; ++c) N[a][c] += A[r][a] * p[r] * A[r][c];
      }
    }
    Q = Inverse(N);
    Real largest = 0;
    std::vector<Real> delta(static_cast<size_t>(u), 0);
    for (int32_t a = 0; a < u; ++a) {
      for (int32_t c = 0; c < u; ++c) delta[a] -= Q[a][c] * b[c];
      largest = std::max(largest, std::fabs(delta[a]));
    }
    for (int32_t s = 0; s < n; ++s) {
      if (ix[s] >= 0) {
        x[s] += delta[ix[s]];
        y[s] += delta[iy[s]];
      }
    }
    for (size_t s = 0; s < setups; ++s) {
      if (io[s] >= 0) orient[s] += delta[io[s]];
    }
    if (largest < 1e-13L) break;
  }
  // The rows are formed again at the final coordinates, so the residuals and Q belong to the
  // solution, not to the start of the last step.
  form();  // residuals and cofactors at the solution
  {
    std::vector<std::vector<Real>> N(static_cast<size_t>(u), std::vector<Real>(static_cast<size_t>(u), 0));
    for (size_t r = 0; r < m; ++r) {
      for (int32_t a = 0; a < u; ++a) {
        if (A[r][a] == 0) continue;
        for (int32_t c = 0; c < u; ++c) N[a][c] += A[r][a] * p[r] * A[r][c];
      }
    }
    Q = Inverse(N);
  }
  Real vpv = 0;
  for (size_t r = 0; r < m; ++r) vpv += p[r] * f[r] * f[r];
  result.f = static_cast<int32_t>(m) - u;
  result.s0 = static_cast<double>(std::sqrt(vpv / result.f));
  for (size_t r = 0; r < m; ++r) {
    Real aqa = 0;
    for (int32_t a = 0; a < u; ++a) {
      if (A[r][a] == 0) continue;
      for (int32_t c = 0; c < u; ++c) aqa += A[r][a] * Q[a][c] * A[r][c];
    }
    // Redundancy number 1 - p·aQaᵀ; over all rows these add up to f.
    result.observations.push_back(
        {obs[r].from, obs[r].to, obs[r].direction, static_cast<double>(f[r]), static_cast<double>(1 - p[r] * aqa)});
  }
  // A point with no unknown contributes zero cofactors, so a fixed end drops out of the ellipse.
  auto q = [&](int32_t a, int32_t b) { return a >= 0 && b >= 0 ? Q[a][b] : 0.0L; };
  for (const Obs& o : obs) {
    if (!o.direction) continue;
    const int32_t i = o.from, j = o.to;
    // Cofactors of the coordinate difference between target and station.
    const Real qxx = q(ix[i], ix[i]) + q(ix[j], ix[j]) - 2 * q(ix[i], ix[j]);
    const Real qyy = q(iy[i], iy[i]) + q(iy[j], iy[j]) - 2 * q(iy[i], iy[j]);
    const Real qxy = q(ix[i], iy[i]) + q(ix[j], iy[j]) - q(ix[i], iy[j]) - q(ix[j], iy[i]);
    // The eigenvalues of the 2×2 cofactor matrix, (qxx+qyy±w)/2, scaled by s0, are the squared
    // semi-axes; fabs keeps a rounding-negative minor term under the root.
    const Real w = std::sqrt((qxx - qyy) * (qxx - qyy) + 4 * qxy * qxy);
    result.ellipses[{i, j}] = {static_cast<double>(result.s0 * std::sqrt((qxx + qyy + w) / 2)),
                               static_cast<double>(result.s0 * std::sqrt(std::fabs(qxx + qyy - w) / 2))};
  }
  for (int32_t s = 0; s < n; ++s) {
    if (placed[s]) result.xy[network[s].name] = {static_cast<double>(x[s]), static_cast<double>(y[s])};
  }
  result.orientations.assign(setups, NO_VALUE);
  for (size_t s = 0; s < setups; ++s) {
    if (io[s] < 0) continue;
    // fmod can leave a negative value; adding 400 brings it into [0, 400).
    Real o = std::fmod(orient[s], 400.0L);
    if (o < 0) o += 400;
    result.orientations[s] = static_cast<double>(o);
  }
  return result;
}

}  // namespace geo::test
