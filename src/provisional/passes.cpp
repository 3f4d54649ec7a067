#include "provisional/passes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>

#include "geodesy/height.h"
#include "geodesy/intersection.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo {

namespace {

constexpr double kUnknown = std::numeric_limits<double>::infinity();

bool OutOfRange(const PlanePoint& p) {
  return std::fabs(p.x) > kLargestCoordinate || std::fabs(p.y) > kLargestCoordinate;
}

double Distance(const PlanePoint& a, const PlanePoint& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// A sighting left out: on the console at once, in the report later.
void Note(PassContext& ctx, std::string text) {
  // A point tried again (a refinement) fails the same way: said once.
  if (!ctx.noted.insert(text).second) return;
  ctx.console.WriteLine(text);
  ctx.notes.push_back(std::move(text));
}

// Runs f for point i; an arithmetic failure names the point.
template <class F>
void AtPoint(PassContext& ctx, int32_t i, F&& f) {
  try {
    f();
  } catch (const RunError& e) {
    if (!e.file().empty() || !e.detail().empty()) throw;
    throw RunError(e.code(), std::string(), 0,
                   "Calculul coordonatelor provizorii s-a oprit la punctul " + ctx.network[i].name + ".");
  }
}

// The median of the values (reordered); the mean of the middle two for an
// even count.
double MedianOf(std::vector<double>& values) {
  const size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2;
}

// The weighted median of (value, weight) pairs (reordered): where the
// weights below and above balance; between two values when they balance
// exactly there, so that equal weights give the plain median.
double WeightedMedian(std::vector<std::pair<double, double>>& values) {
  std::sort(values.begin(), values.end());
  double total = 0;
  for (const auto& v : values) total += v.second;
  const double half = total / 2;
  double below = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    below += values[k].second;
    if (below < half * (1 - 1e-12)) continue;
    if (below <= half * (1 + 1e-12) && k + 1 < values.size()) return (values[k].first + values[k + 1].first) / 2;
    return values[k].first;
  }
  return values.back().first;
}

// Tukey's biweight of a residual r at the scale s: 1 at 0, falling
// smoothly to 0 at 6 s, so that what lies far from the median counts for
// nothing and the combination moves smoothly with its candidates.
double Biweight(double r, double s) {
  const double u = r / (6 * s);
  if (u >= 1) return 0;
  return (1 - u * u) * (1 - u * u);
}

// The expected error of a ray from a setup: its station's position, the
// centring and, along d, the orientation and the reading.
double RayVariance(const PassContext& ctx, int32_t setup, int32_t station, double d) {
  const double so = ctx.orientationSigma[static_cast<size_t>(setup)];
  const double sd = DirectionSigma();
  const double ss = ctx.sigma[static_cast<size_t>(station)];
  return ss * ss + kCentring * kCentring + d * d * (so * so + sd * sd);
}

// That of a polar candidate: its ray and its distance.
double PolarVariance(const PassContext& ctx, const Sight& m) {
  const double d = std::fabs(m.horizontal);
  const double sd = DistanceSigma(d);
  return RayVariance(ctx, m.setup, m.station, d) + sd * sd;
}

// A sight from an oriented setup on a placed point.
bool Usable(const PassContext& ctx, const Sight& m) {
  return ctx.Orientation(m.setup) != NO_VALUE && ctx.Placed(m.station);
}

// The polar candidates, and the rays for the intersections.
void PolarCandidates(PassContext& ctx, int32_t i, CandidateSet& out) {
  out.Clear();
  std::vector<CandidateScratch::Ray>& rays = ctx.scratch.rays;
  rays.clear();
  for (const Sight& m : ctx.SightsOf(i)) {
    if (m.direction == NO_VALUE || !Usable(ctx, m)) continue;
    const double bearing = NormalizeGrad(ctx.Orientation(m.setup) + m.direction);
    rays.push_back({m.station, m.measurement, bearing});
    if (m.horizontal == NO_VALUE) continue;
    const PlanePoint& S = ctx.Position(m.station);
    Candidate c;
    c.at = PolarPoint(S.x, S.y, bearing, m.horizontal);
    c.absurd = OutOfRange(c.at);
    c.length = std::fabs(m.horizontal);
    c.sigma = std::sqrt(PolarVariance(ctx, m));
    c.measurements[0] = m.measurement;
    out.list.push_back(c);
    if (!c.absurd) ++out.polar;
  }
  out.rays = static_cast<int32_t>(rays.size());
}

void AddIntersection(PassContext& ctx, int32_t i, const CandidateScratch::Ray& a, const CandidateScratch::Ray& b,
                     CandidateSet& out) {
  const Network& net = ctx.network;
  // Two rays from one station do not cut.
  if (a.station == b.station) return;
  const double cut = CuttingAngle(a.bearing, b.bearing);
  if (cut < kMinimumCut || cut > kMaximumCut) return;
  const PlanePoint& A = ctx.Position(a.station);
  const PlanePoint& B = ctx.Position(b.station);
  bool guardFailed = false;
  const auto p = IntersectRays(A, a.bearing, B, b.bearing, &guardFailed);
  if (guardFailed) {
    Note(ctx, "EROARE TANGENTA ! Statia " + net[i].name + ": perechea de vize din " + net[a.station].name + " si " +
                  net[b.station].name + " a fost lasata deoparte.");
  }
  if (!p) return;
  // The lines also cross behind a station, where no ray goes.
  const double ra = GradToRad(a.bearing);
  const double rb = GradToRad(b.bearing);
  const double alongA = (p->x - A.x) * std::cos(ra) + (p->y - A.y) * std::sin(ra);
  const double alongB = (p->x - B.x) * std::cos(rb) + (p->y - B.y) * std::sin(rb);
  if (alongA <= 0 || alongB <= 0) return;
  Candidate c;
  c.kind = CandidateKind::kIntersection;
  c.at = *p;
  c.absurd = OutOfRange(c.at);
  c.length = std::max(alongA, alongB);
  const double s = std::sin(GradToRad(cut));
  const int32_t setupA = net.MeasurementAt(a.measurement).setup;
  const int32_t setupB = net.MeasurementAt(b.measurement).setup;
  c.sigma = std::sqrt(
      (RayVariance(ctx, setupA, a.station, alongA) + RayVariance(ctx, setupB, b.station, alongB)) / (s * s));
  c.measurements[0] = a.measurement;
  c.measurements[1] = b.measurement;
  out.list.push_back(c);
}

// Every pair of rays; beyond kAllPairsUpTo rays, each ray with the one
// nearest to a right angle from it.
void AddIntersections(PassContext& ctx, int32_t i, CandidateSet& out) {
  const std::vector<CandidateScratch::Ray>& rays = ctx.scratch.rays;
  const size_t n = rays.size();
  if (n < 2) return;
  if (n <= kAllPairsUpTo) {
    for (size_t a = 0; a + 1 < n; ++a) {
      for (size_t b = a + 1; b < n; ++b) AddIntersection(ctx, i, rays[a], rays[b], out);
    }
    return;
  }
  std::vector<size_t>& order = ctx.scratch.order;
  order.resize(n);
  for (size_t k = 0; k < n; ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rays[a].bearing < rays[b].bearing; });
  std::vector<double>& bearings = ctx.scratch.values;
  bearings.resize(n);
  for (size_t k = 0; k < n; ++k) bearings[k] = rays[order[k]].bearing;
  for (size_t k = 0; k < n; ++k) {
    const double wanted = NormalizeGrad(bearings[k] + 100.0);
    size_t at = static_cast<size_t>(std::lower_bound(bearings.begin(), bearings.end(), wanted) - bearings.begin());
    if (at == n) at = 0;
    const size_t before = at == 0 ? n - 1 : at - 1;
    auto gap = [&](size_t m) { return std::fabs(WrapHalfTurn(bearings[m] - wanted)); };
    const size_t partner = gap(before) < gap(at) ? before : at;
    if (partner != k) AddIntersection(ctx, i, rays[order[k]], rays[order[partner]], out);
  }
}

void AddResection(PassContext& ctx, int32_t i, size_t u, size_t v, size_t w, CandidateSet& out) {
  const Network& net = ctx.network;
  const std::vector<CandidateScratch::Reading>& list = ctx.scratch.readings;
  const PlanePoint& K1 = ctx.Position(list[u].point);
  const PlanePoint& K2 = ctx.Position(list[v].point);
  const PlanePoint& K3 = ctx.Position(list[w].point);
  bool guardFailed = false;
  double strength = 0;
  const auto p =
      ResectCassini(K1, list[u].direction, K2, list[v].direction, K3, list[w].direction, &guardFailed, &strength);
  if (guardFailed) {
    Note(ctx, "EROARE COTANGENTA ! Statia " + net[i].name + ": vizele catre " + net[list[u].point].name + ", " +
                  net[list[v].point].name + " si " + net[list[w].point].name + " au fost lasate deoparte.");
  }
  if (!p || strength < DangerCircleLimit()) return;
  Candidate c;
  c.kind = CandidateKind::kResection;
  c.at = *p;
  c.absurd = OutOfRange(c.at);
  c.length = std::max({Distance(*p, K1), Distance(*p, K2), Distance(*p, K3)});
  // Two angles along the longest sight and the known points' own errors,
  // magnified as the circles come to cross flat.
  const double sd = DirectionSigma() * c.length;
  const double sk = std::max({ctx.sigma[static_cast<size_t>(list[u].point)],
                              ctx.sigma[static_cast<size_t>(list[v].point)],
                              ctx.sigma[static_cast<size_t>(list[w].point)]});
  c.sigma = std::sqrt((2 * sd * sd + sk * sk + kCentring * kCentring) / (2 * strength));
  c.measurements[0] = list[u].measurement;
  c.measurements[1] = list[v].measurement;
  c.measurements[2] = list[w].measurement;
  out.list.push_back(c);
}

// The directions of one setup share its orientation, so the triples are
// formed within each setup; a target read again in the same setup adds no
// direction of its own. Beyond kAllTriplesUpTo readings, each reading with
// those a third and two thirds of the way round the horizon.
void AddResections(PassContext& ctx, int32_t i, CandidateSet& out) {
  const Network& net = ctx.network;
  std::vector<CandidateScratch::Reading>& list = ctx.scratch.readings;
  for (int32_t setup : net.SetupsOf(i)) {
    list.clear();
    for (int32_t k : net.MeasurementsOf(setup)) {
      const Measurement& L = net.MeasurementAt(k);
      if (L.point == i || L.direction == NO_VALUE || !ctx.Placed(L.point)) continue;
      if (!list.empty() && list.back().point == L.point) continue;
      list.push_back({L.point, k, NormalizeGrad(L.direction - 200.0)});
    }
    const size_t n = list.size();
    if (n < 3) continue;
    out.readings += static_cast<int32_t>(n);
    if (n <= kAllTriplesUpTo) {
      for (size_t u = 0; u < n; ++u) {
        for (size_t v = u + 1; v < n; ++v) {
          for (size_t w = v + 1; w < n; ++w) AddResection(ctx, i, u, v, w, out);
        }
      }
      continue;
    }
    std::vector<size_t>& order = ctx.scratch.order;
    order.resize(n);
    for (size_t k = 0; k < n; ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a].direction < list[b].direction; });
    for (size_t k = 0; k < n; ++k) {
      AddResection(ctx, i, order[k], order[(k + n / 3) % n], order[(k + 2 * n / 3) % n], out);
    }
  }
}

// The expected error of a position taken from these candidates: that of
// the candidates that agree with it within three of their own, combined;
// when none does, the nearest one's distance.
double PositionSigma(const std::vector<Candidate>& candidates, const PlanePoint& at) {
  double weight = 0;
  double nearest = kUnknown;
  for (const Candidate& c : candidates) {
    if (c.absurd) continue;
    const double off = Distance(c.at, at);
    if (off <= 3 * c.sigma) weight += 1 / (c.sigma * c.sigma);
    nearest = std::min(nearest, off + c.sigma);
  }
  return weight > 0 ? 1 / std::sqrt(weight) : nearest;
}

// Point i placed at the combination of its candidates, with its expected
// error; false when it has none.
bool Place(PassContext& ctx, int32_t i, CandidateSet& set) {
  PlaneCandidates(ctx, i, set);
  PlanePoint at;
  if (!CombinePosition(set.list, ctx.scratch, at)) return false;
  ctx.SetPosition(i, at);
  ctx.sigma[static_cast<size_t>(i)] = PositionSigma(set.list, at);
  return true;
}

// Plane positions, the most reliable first: every unplaced point waits with
// the expected error of its best candidate; the best is placed (at the
// combination of all its candidates), then the setups it brings in or adds
// a sighting to are oriented anew and the points they can now determine
// wait with their new candidates. When nothing waits, a free network brings
// in its next control point.
void Discover(PassContext& ctx, const ControlPointData& data) {
  const Network& net = ctx.network;
  std::vector<double> best(static_cast<size_t>(net.Count()), kUnknown);
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> waiting;
  CandidateSet set;
  // How reliably t could be placed now: by its best polar candidate, or
  // when it has none by its best intersection or resection.
  auto consider = [&](int32_t t) {
    if (!ctx.Unplaced(t)) return;
    double variance = kUnknown;
    AtPoint(ctx, t, [&] {
      for (const Sight& m : ctx.SightsOf(t)) {
        if (m.direction != NO_VALUE && m.horizontal != NO_VALUE && Usable(ctx, m)) {
          variance = std::min(variance, PolarVariance(ctx, m));
        }
      }
      if (variance != kUnknown) return;
      PolarCandidates(ctx, t, set);
      AddIntersections(ctx, t, set);
      AddResections(ctx, t, set);
      for (const Candidate& c : set.list) {
        if (!c.absurd) variance = std::min(variance, c.sigma * c.sigma);
      }
    });
    const double sigma = std::sqrt(variance);
    if (sigma >= best[static_cast<size_t>(t)]) return;
    best[static_cast<size_t>(t)] = sigma;
    waiting.push({sigma, t});
  };
  // Orients the setup; returns whether it was oriented before.
  auto orient = [&](int32_t s) {
    const bool before = ctx.Orientation(s) != NO_VALUE;
    AtPoint(ctx, net.SetupAt(s).station, [&] { OrientSetup(ctx, s); });
    return before;
  };
  auto targets = [&](int32_t s) {
    if (ctx.Orientation(s) == NO_VALUE) return;
    for (const TargetSight& m : ctx.TargetsOf(s)) consider(m.point);
  };
  // Point p is placed: its own setups can orient and see; the setups that
  // sight it gain a known target (their targets are looked at again only
  // when it is their first); a station that reads it may resect.
  auto placed = [&](int32_t p) {
    for (int32_t s : net.SetupsOf(p)) {
      orient(s);
      targets(s);
    }
    for (const Sight& m : ctx.SightsOf(p)) {
      if (ctx.Placed(m.station)) {
        if (!orient(m.setup)) targets(m.setup);
      } else {
        consider(m.station);
      }
    }
  };
  for (int32_t i = 0; i < net.Count(); ++i) {
    if (ctx.Given(i)) placed(i);
  }
  while (true) {
    if (waiting.empty()) {
      if (!FreeNetworkStart(ctx, data)) break;
      placed(ctx.lastActivated);
      continue;
    }
    // Named copies, not a structured binding: the lambda below captures t.
    const double sigma = waiting.top().first;
    const int32_t t = waiting.top().second;
    waiting.pop();
    if (!ctx.Unplaced(t) || sigma > best[static_cast<size_t>(t)]) continue;
    bool done = false;
    AtPoint(ctx, t, [&] { done = Place(ctx, t, set); });
    if (!done) continue;
    ctx.order.push_back(t);
    placed(t);
  }
}

// Every computed point again from the latest values, in the order found,
// each setup oriented anew first, until no point moves by kSettled. A
// refinement that does not settle keeps the positions of its calmest pass.
void Refine(PassContext& ctx) {
  const Network& net = ctx.network;
  if (ctx.order.empty()) return;
  CandidateSet set;
  std::vector<PlanePoint> calmest;
  double calmestChange = kUnknown;
  while (ctx.refinements < kMaximumRefinements) {
    ++ctx.refinements;
    for (int32_t s = 0; s < net.SetupCount(); ++s) {
      AtPoint(ctx, net.SetupAt(s).station, [&] { OrientSetup(ctx, s, true); });
    }
    double largest = 0;
    for (int32_t p : ctx.order) {
      AtPoint(ctx, p, [&] {
        PlaneCandidates(ctx, p, set);
        const PlanePoint now = ctx.Position(p);
        PlanePoint at;
        if (!CombinePosition(set.list, ctx.scratch, at, &now)) return;
        at.x = now.x + kStep * (at.x - now.x);
        at.y = now.y + kStep * (at.y - now.y);
        largest = std::max(largest, Distance(at, now));
        ctx.SetPosition(p, at);
      });
    }
    ctx.lastChange = largest;
    if (largest < kSettled) return;
    if (largest < calmestChange) {
      calmestChange = largest;
      calmest.resize(ctx.order.size());
      for (size_t k = 0; k < ctx.order.size(); ++k) calmest[k] = ctx.Position(ctx.order[k]);
    }
  }
  ctx.settled = false;
  ctx.lastChange = calmestChange;
  for (size_t k = 0; k < ctx.order.size(); ++k) ctx.SetPosition(ctx.order[k], calmest[k]);
}

// A height from its candidates as CombinePosition does it.
bool CombineHeight(const std::vector<Candidate>& candidates, CandidateScratch& scratch, double& z) {
  std::vector<std::pair<double, double>>& values = scratch.weighted;
  values.clear();
  for (const Candidate& c : candidates) {
    if (!c.absurd) values.emplace_back(c.at.x, 1 / (c.sigma * c.sigma));
  }
  if (values.empty()) return false;
  const double median = WeightedMedian(values);
  std::vector<double>& off = scratch.values;
  off.clear();
  for (const auto& v : values) off.push_back(std::fabs(v.first - median));
  const double spread = MedianOf(off);
  double sum = 0;
  double weight = 0;
  for (const auto& [value, w] : values) {
    const double b = Biweight(std::fabs(value - median), std::max(1 / std::sqrt(w), spread)) * w;
    sum += b * (value - median);
    weight += b;
  }
  z = weight > 0 ? median + sum / weight : median;
  return true;
}

// Heights in rounds from the given ones (each round from the heights of the
// rounds before), at the combination of their candidates; then refined
// like the positions.
void Heights(PassContext& ctx) {
  Network& net = ctx.network;
  const size_t n = static_cast<size_t>(net.Count());
  ctx.heightGiven.assign(n, 0);
  std::vector<int32_t> newly;
  for (int32_t i = 0; i < net.Count(); ++i) {
    if (net[i].z == NO_VALUE) continue;
    ctx.heightGiven[static_cast<size_t>(i)] = 1;
    newly.push_back(i);
  }
  std::vector<int32_t> pointRound(n, -1);
  std::vector<int32_t> tries;
  std::vector<std::pair<int32_t, double>> found;
  std::vector<Candidate> candidates;
  for (int32_t round = 0; !newly.empty(); ++round) {
    tries.clear();
    for (int32_t p : newly) {
      for (int32_t s : net.SetupsOf(p)) {
        if (net.SetupAt(s).instrumentHeight == NO_VALUE) continue;
        for (const TargetSight& m : ctx.TargetsOf(s)) {
          const int32_t t = m.point;
          if (net[t].z != NO_VALUE || pointRound[static_cast<size_t>(t)] == round) continue;
          pointRound[static_cast<size_t>(t)] = round;
          tries.push_back(t);
        }
      }
    }
    found.clear();
    for (int32_t t : tries) {
      AtPoint(ctx, t, [&] {
        HeightCandidates(ctx, t, candidates);
        double z = 0;
        if (CombineHeight(candidates, ctx.scratch, z)) found.emplace_back(t, z);
      });
    }
    newly.clear();
    for (const auto& [t, z] : found) {
      net[t].z = z;
      ctx.heightOrder.push_back(t);
      newly.push_back(t);
    }
  }
  for (int32_t pass = 0; pass < kMaximumRefinements && !ctx.heightOrder.empty(); ++pass) {
    double largest = 0;
    for (int32_t p : ctx.heightOrder) {
      AtPoint(ctx, p, [&] {
        HeightCandidates(ctx, p, candidates);
        double z = 0;
        if (!CombineHeight(candidates, ctx.scratch, z)) return;
        largest = std::max(largest, std::fabs(z - net[p].z));
        net[p].z = z;
      });
    }
    if (largest < kSettled) break;
  }
}

// Whether a setup on point i measured a distance to another network point:
// a station placed by its own directions only is a resection station.
bool MeasuredADistance(const Network& net, int32_t i) {
  for (int32_t s : net.SetupsOf(i)) {
    for (int32_t k : net.MeasurementsOf(s)) {
      const Measurement& m = net.MeasurementAt(k);
      if (m.point != i && m.distance != NO_VALUE) return true;
    }
  }
  return false;
}

// How the point is labelled (the plan's symbols): a station that measured
// only directions and resects is a resection; a point without a polar
// candidate is an intersection when rays cut at it, else a resection.
FixMethod MethodOf(const PassContext& ctx, int32_t i, const PointCheck& check) {
  const Network& net = ctx.network;
  if (!ctx.Placed(i)) return FixMethod::kOther;
  if (check.resection > 0 && !net.SetupsOf(i).empty() && !MeasuredADistance(net, i)) return FixMethod::kResection;
  if (check.polar > 0) return FixMethod::kOther;
  if (check.intersection > 0) return FixMethod::kIntersection;
  if (check.resection > 0) return FixMethod::kResection;
  return FixMethod::kOther;
}

PointFix FixOf(const PassContext& ctx, int32_t i, FixMethod method, const CandidateSet& set) {
  const Network& net = ctx.network;
  PointFix fix;
  fix.point = i;
  fix.resection = method == FixMethod::kResection;
  fix.sightings = fix.resection ? set.readings : set.rays;
  if (fix.resection) return fix;
  for (const Candidate& c : set.list) {
    if (c.kind != CandidateKind::kIntersection || c.absurd) continue;
    const Measurement& a = net.MeasurementAt(c.measurements[0]);
    const Measurement& b = net.MeasurementAt(c.measurements[1]);
    fix.pairs.push_back({net.SetupAt(a.setup).station, NormalizeGrad(ctx.Orientation(a.setup) + a.direction),
                         net.SetupAt(b.setup).station, NormalizeGrad(ctx.Orientation(b.setup) + b.direction)});
  }
  return fix;
}

// The final candidates of every computed point: how it was found, their
// spread and what disagrees; the absurd ones; the labels and the fixes.
void Check(PassContext& ctx) {
  const Network& net = ctx.network;
  for (int32_t s = 0; s < net.SetupCount(); ++s) {
    AtPoint(ctx, net.SetupAt(s).station, [&] { OrientSetup(ctx, s); });
  }
  ctx.checks.assign(static_cast<size_t>(net.Count()), PointCheck());
  CandidateSet set;
  std::vector<Candidate> heights;
  for (int32_t i = 0; i < net.Count(); ++i) {
    PointCheck& check = ctx.checks[static_cast<size_t>(i)];
    if (!ctx.Given(i)) {
      AtPoint(ctx, i, [&] { PlaneCandidates(ctx, i, set); });
      const bool placed = ctx.Placed(i);
      CandidateWarning absurd{CandidateWarning::Kind::kAbsurdPosition, i, placed, {}, {}, 0};
      CandidateWarning disagree{CandidateWarning::Kind::kDisagree, i, true, {}, {}, 0};
      for (const Candidate& c : set.list) {
        if (c.absurd) {
          absurd.candidates.push_back(c);
          continue;
        }
        if (c.kind == CandidateKind::kPolar) ++check.polar;
        if (c.kind == CandidateKind::kIntersection) ++check.intersection;
        if (c.kind == CandidateKind::kResection) ++check.resection;
        if (!placed) continue;
        const double off = Distance(c.at, ctx.Position(i));
        check.spread = std::max(check.spread, off);
        if (off > Tolerance(c.length)) {
          disagree.candidates.push_back(c);
          disagree.deviations.push_back(off);
        } else {
          ++disagree.others;
        }
      }
      check.method = MethodOf(ctx, i, check);
      if (!absurd.candidates.empty()) ctx.warnings.push_back(std::move(absurd));
      if (!disagree.candidates.empty()) ctx.warnings.push_back(std::move(disagree));
      if (check.method != FixMethod::kOther) ctx.fixes.push_back(FixOf(ctx, i, check.method, set));
    }
    if (ctx.heightGiven[static_cast<size_t>(i)] != 0) continue;
    AtPoint(ctx, i, [&] { HeightCandidates(ctx, i, heights); });
    CandidateWarning absurd{CandidateWarning::Kind::kAbsurdHeight, i, net[i].z != NO_VALUE, {}, {}, 0};
    for (const Candidate& c : heights) {
      if (c.absurd) absurd.candidates.push_back(c);
    }
    if (!absurd.candidates.empty()) ctx.warnings.push_back(std::move(absurd));
  }
  // The fixes in the order the points were found, at their final positions.
  std::vector<size_t> rank(static_cast<size_t>(net.Count()), 0);
  for (size_t k = 0; k < ctx.order.size(); ++k) rank[static_cast<size_t>(ctx.order[k])] = k;
  std::stable_sort(ctx.fixes.begin(), ctx.fixes.end(), [&](const PointFix& a, const PointFix& b) {
    return rank[static_cast<size_t>(a.point)] < rank[static_cast<size_t>(b.point)];
  });
  for (PointFix& fix : ctx.fixes) {
    fix.x = ctx.Position(fix.point).x;
    fix.y = ctx.Position(fix.point).y;
  }
}

}  // namespace

PassContext::PassContext(Network& n, Console& c, double k) : network(n), console(c), coefficient(k) {
  const size_t count = static_cast<size_t>(n.Count());
  given.assign(count, 0);
  sigma.assign(count, kUnknown);
  positions.resize(count);
  for (int32_t i = 0; i < n.Count(); ++i) {
    const size_t at = static_cast<size_t>(i);
    positions[at] = {n[i].x, n[i].y};
    if (!HasPosition(n[i])) continue;
    given[at] = 1;
    sigma[at] = 0;
  }
  const size_t setups = static_cast<size_t>(n.SetupCount());
  orientations.resize(setups);
  orientationSigma.assign(setups, kUnknown);
  targetsFrom.assign(setups + 1, 0);
  for (int32_t s = 0; s < n.SetupCount(); ++s) {
    const Setup& setup = n.SetupAt(s);
    orientations[static_cast<size_t>(s)] = setup.orientation;
    // An orientation set before the passes is as good as one reading.
    if (setup.orientation != NO_VALUE) orientationSigma[static_cast<size_t>(s)] = DirectionSigma();
    for (int32_t m : n.MeasurementsOf(s)) {
      const Measurement& L = n.MeasurementAt(m);
      if (L.point != setup.station && L.direction != NO_VALUE) targets.push_back({L.point, L.direction});
    }
    targetsFrom[static_cast<size_t>(s) + 1] = static_cast<int32_t>(targets.size());
  }
  sightsFrom.assign(count + 1, 0);
  heightSightsFrom.assign(count + 1, 0);
  for (int32_t i = 0; i < n.Count(); ++i) {
    for (int32_t m : n.SightingsOf(i)) {
      const Measurement& L = n.MeasurementAt(m);
      const Setup& setup = n.SetupAt(L.setup);
      if (setup.station == i) continue;
      Sight sight;
      sight.setup = L.setup;
      sight.station = setup.station;
      sight.measurement = m;
      sight.direction = L.direction;
      if (L.zenith != NO_VALUE && L.distance != NO_VALUE) {
        sight.horizontal = Checked(HorizontalFromSlope(L.distance, L.zenith) * coefficient);
        if (setup.instrumentHeight != NO_VALUE && L.targetHeight != NO_VALUE) {
          heightSights.push_back({setup.station, m, setup.instrumentHeight, HeightDifference(L.distance, L.zenith),
                                  L.targetHeight, std::fabs(sight.horizontal)});
        }
      }
      sights.push_back(sight);
    }
    sightsFrom[static_cast<size_t>(i) + 1] = static_cast<int32_t>(sights.size());
    heightSightsFrom[static_cast<size_t>(i) + 1] = static_cast<int32_t>(heightSights.size());
  }
}

void PassContext::SetPosition(int32_t i, const PlanePoint& p) {
  positions[static_cast<size_t>(i)] = p;
  network[i].x = p.x;
  network[i].y = p.y;
}

double DirectionSigma() {
  static const double sigma = GradToRad(0.0004);
  return sigma;
}

double DangerCircleLimit() {
  static const double limit = [] {
    const double s = std::sin(GradToRad(kMinimumCut / 2));
    return s * s;
  }();
  return limit;
}

// Each value is brought within half a turn of a reference: the first value
// or, when the values spread over more than a quarter turn, the direction of
// their weighted vector sum, so that a stray value does not split the others
// across the far side of the circle.
OrientationEstimate RobustOrientation(std::vector<std::pair<double, double>>& values, std::vector<double>& scratch,
                                      double center) {
  double reference = center != NO_VALUE ? center : values[0].first;
  double farthest = 0;
  for (const auto& v : values) farthest = std::max(farthest, std::fabs(WrapHalfTurn(v.first - reference)));
  if (farthest > 100.0 && center == NO_VALUE) {
    double c = 0;
    double s = 0;
    for (const auto& v : values) {
      c += v.second * std::cos(GradToRad(v.first));
      s += v.second * std::sin(GradToRad(v.first));
    }
    if (c != 0.0 || s != 0.0) reference = NormalizeGrad(BearingGrad(c, s));
  }
  for (auto& v : values) v.first = reference + WrapHalfTurn(v.first - reference);
  const double median = center != NO_VALUE ? reference : WeightedMedian(values);
  scratch.resize(values.size());
  for (size_t k = 0; k < values.size(); ++k) scratch[k] = std::fabs(values[k].first - median);
  const double spread = MedianOf(scratch);
  double sum = 0;
  double weight = 0;
  double squares = 0;
  for (const auto& [value, w] : values) {
    const double own = RadToGrad(1 / std::sqrt(w));
    const double b = Biweight(std::fabs(value - median), std::max(spread, own)) * w;
    sum += b * (value - median);
    weight += b;
    squares += b * b / w;
  }
  // The median itself always has a weight.
  return {NormalizeGrad(median + sum / weight), std::sqrt(squares) / weight};
}

OrientationEstimate EstimateOrientation(PassContext& ctx, int32_t setup, double center) {
  const int32_t i = ctx.network.SetupAt(setup).station;
  if (!ctx.Placed(i)) return {};
  const PlanePoint& s = ctx.Position(i);
  std::vector<std::pair<double, double>>& terms = ctx.scratch.weighted;
  terms.clear();
  const double ss = ctx.sigma[static_cast<size_t>(i)];
  const double sd = DirectionSigma();
  for (const TargetSight& m : ctx.TargetsOf(setup)) {
    if (!ctx.Placed(m.point)) continue;
    const PlanePoint& t = ctx.Position(m.point);
    const double dx = t.x - s.x;
    const double dy = t.y - s.y;
    // A point on the station's own spot has no bearing.
    if (dx == 0.0 && dy == 0.0) continue;
    const double st = ctx.sigma[static_cast<size_t>(m.point)];
    const double variance = sd * sd + (kCentring * kCentring + ss * ss + st * st) / (dx * dx + dy * dy);
    terms.emplace_back(NormalizeGrad(BearingGrad(dx, dy) - m.direction), 1 / variance);
  }
  if (terms.empty()) return {};
  return RobustOrientation(terms, ctx.scratch.values, center);
}

void OrientSetup(PassContext& ctx, int32_t setup, bool fromCurrent) {
  Setup& s = ctx.network.SetupAt(setup);
  if (s.orientationGiven) return;
  const OrientationEstimate o = EstimateOrientation(ctx, setup, fromCurrent ? ctx.Orientation(setup) : NO_VALUE);
  s.orientation = o.value;
  ctx.orientations[static_cast<size_t>(setup)] = o.value;
  ctx.orientationSigma[static_cast<size_t>(setup)] = o.value == NO_VALUE ? kUnknown : o.sigma;
}

void PlaneCandidates(PassContext& ctx, int32_t i, CandidateSet& out) {
  PolarCandidates(ctx, i, out);
  if (out.polar >= kEnoughPolar) return;
  AddIntersections(ctx, i, out);
  AddResections(ctx, i, out);
}

void HeightCandidates(const PassContext& ctx, int32_t i, std::vector<Candidate>& out) {
  out.clear();
  for (const HeightSight& m : ctx.HeightSightsOf(i)) {
    const double z = ctx.network[m.station].z;
    if (z == NO_VALUE) continue;
    Candidate c;
    c.at.x = TrigonometricHeight(z, m.instrumentHeight, m.heightDifference, m.targetHeight);
    c.absurd = std::fabs(c.at.x) > kLargestHeight;
    c.length = m.length;
    c.sigma = kCentring + DirectionSigma() * m.length;
    c.measurements[0] = m.measurement;
    out.push_back(c);
  }
}

bool CombinePosition(const std::vector<Candidate>& candidates, CandidateScratch& scratch, PlanePoint& at,
                     const PlanePoint* center) {
  std::vector<std::pair<double, double>>& values = scratch.weighted;
  PlanePoint median;
  for (int axis = 0; axis < 2 && center == nullptr; ++axis) {
    values.clear();
    for (const Candidate& c : candidates) {
      if (!c.absurd) values.emplace_back(axis == 0 ? c.at.x : c.at.y, 1 / (c.sigma * c.sigma));
    }
    if (values.empty()) return false;
    (axis == 0 ? median.x : median.y) = WeightedMedian(values);
  }
  if (center != nullptr) median = *center;
  std::vector<double>& off = scratch.values;
  off.clear();
  for (const Candidate& c : candidates) {
    if (!c.absurd) off.push_back(Distance(c.at, median));
  }
  if (off.empty()) return false;
  const double spread = MedianOf(off);
  double sx = 0;
  double sy = 0;
  double weight = 0;
  for (const Candidate& c : candidates) {
    if (c.absurd) continue;
    const double w = Biweight(Distance(c.at, median), std::max(c.sigma, spread)) / (c.sigma * c.sigma);
    sx += w * (c.at.x - median.x);
    sy += w * (c.at.y - median.y);
    weight += w;
  }
  at = median;
  if (weight > 0) {
    at.x += sx / weight;
    at.y += sy / weight;
  }
  return true;
}

bool FreeNetworkStart(PassContext& ctx, const ControlPointData& data) {
  if (ctx.activatedCount >= data.controlPointCount) return false;
  // The last recorded entry of each name.
  std::unordered_map<std::string, const Reper*> entries;
  for (const Reper& r : data.controlPoints) entries[r.name] = &r;
  Network& net = ctx.network;
  for (int32_t i = 0; i < net.Count(); ++i) {
    if (ctx.Placed(i)) continue;
    auto it = entries.find(net[i].name);
    if (it == entries.end()) continue;
    const Reper& r = *it->second;
    // An entry without a plane position cannot start the network.
    if (r.x == NO_VALUE || r.y == NO_VALUE) continue;
    Statie& s = net[i];
    s.isControl = 1;
    ctx.SetPosition(i, {r.x, r.y});
    if (r.z != NO_VALUE) s.z = r.z;
    ctx.given[static_cast<size_t>(i)] = 1;
    ctx.sigma[static_cast<size_t>(i)] = 0;
    ctx.lastActivated = i;
    ++ctx.activatedCount;
    return true;
  }
  return false;
}

void RunPasses(PassContext& ctx, const ControlPointData& data) {
  Discover(ctx, data);
  Refine(ctx);
  Heights(ctx);
  Check(ctx);
}

}  // namespace geo
