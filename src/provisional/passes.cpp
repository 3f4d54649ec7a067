#include "provisional/passes.h"

#include <algorithm>
#include <unordered_map>

#include "geodesy/height.h"
#include "geodesy/intersection.h"
#include "geodesy/plane.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo {

namespace {

bool HasNoPosition(const Statie& s) { return s.x == NO_VALUE && s.y == NO_VALUE; }

PlanePoint PointOf(const Statie& s) { return {s.x, s.y}; }

// Station i at the mean of the positions found, recorded as fixed.
void RecordFix(PassContext& ctx, int32_t i, Statie& S, PointFix fix, double sumX, double sumY, int32_t count) {
  S.x = CheckedDiv(sumX, double(count));
  S.y = CheckedDiv(sumY, double(count));
  ctx.network[i] = S;
  ctx.progressFlag = 1;
  fix.point = i;
  fix.x = S.x;
  fix.y = S.y;
  ctx.fixes.push_back(std::move(fix));
}

// A sighting left out: on the console at once, in the report later.
void Note(PassContext& ctx, std::string text) {
  // A point tried again in a later pass fails the same way: said once.
  if (std::find(ctx.notes.begin(), ctx.notes.end(), text) != ctx.notes.end()) return;
  ctx.console.WriteLine(text);
  ctx.notes.push_back(std::move(text));
}

}  // namespace

// The mean of the setup's values, on the circle; a setup oriented in an
// earlier pass takes the mean of that orientation and this one.
void OrientSetup(PassContext& ctx, int32_t setup) {
  const std::vector<OrientationTerm> terms = OrientationTerms(ctx.network, setup);
  if (terms.empty()) return;
  double m = MeanOrientation(terms, 0.0);
  Setup& s = ctx.network.SetupAt(setup);
  if (s.orientation != NO_VALUE) {
    CircularMeanGrad both;
    both.Add(s.orientation);
    both.Add(m);
    m = both.Mean();
  }
  s.orientation = m;
}

void FixPolarPoints(PassContext& ctx, int32_t setup) {
  const Setup& st = ctx.network.SetupAt(setup);
  const int32_t i = st.station;
  const Statie S = ctx.network[i];
  const bool canPlace = st.orientation != NO_VALUE && HasPosition(S);
  const bool canLevel = S.z != NO_VALUE && st.instrumentHeight != NO_VALUE;
  if (!canPlace && !canLevel) return;
  for (int32_t k : ctx.network.MeasurementsOf(setup)) {
    const Measurement& L = ctx.network.MeasurementAt(k);
    const int32_t j = L.point;
    if (j == i || L.zenith == NO_VALUE || L.distance == NO_VALUE) continue;
    Statie& T = ctx.network[j];
    if (canPlace && L.direction != NO_VALUE && HasNoPosition(T)) {
      ctx.progressFlag = 1;
      const PlanePoint p = PolarPoint(S.x, S.y, NormalizeGrad(st.orientation + L.direction),
                                      Checked(HorizontalFromSlope(L.distance, L.zenith) * ctx.coefficient));
      T.x = p.x;
      T.y = p.y;
    }
    // A height found for an already placed target is kept too.
    if (canLevel && L.targetHeight != NO_VALUE && T.z == NO_VALUE) {
      T.z = TrigonometricHeight(S.z, st.instrumentHeight, HeightDifference(L.distance, L.zenith), L.targetHeight);
    }
  }
}

bool IntersectPoint(PassContext& ctx, int32_t i, Statie& S) {
  if (!HasNoPosition(S)) return false;
  const Network& net = ctx.network;
  struct Ray {
    int32_t j;
    double bearing;
  };
  std::vector<Ray> list;
  for (int32_t k : net.SightingsOf(i)) {
    const Measurement& L = net.MeasurementAt(k);
    const Setup& setup = net.SetupAt(L.setup);
    const int32_t j = setup.station;
    if (j == i) continue;
    const Statie& A = net[j];
    if (!HasPosition(A) || L.direction == NO_VALUE || setup.orientation == NO_VALUE) continue;
    list.push_back({j, NormalizeGrad(setup.orientation + L.direction)});
  }
  if (list.size() < 2) return false;

  PointFix fix;
  double sumX = 0;
  double sumY = 0;
  for (size_t a = 0; a + 1 < list.size(); ++a) {
    for (size_t b = a + 1; b < list.size(); ++b) {
      // Two rays from one station do not cut.
      if (list[a].j == list[b].j) continue;
      bool guardFailed = false;
      const auto p = IntersectRays(PointOf(net[list[a].j]), list[a].bearing, PointOf(net[list[b].j]),
                                   list[b].bearing, &guardFailed);
      if (guardFailed) {
        Note(ctx, "EROARE TANGENTA ! Statia " + S.name + ": perechea de vize din " + net[list[a].j].name + " si " +
                      net[list[b].j].name + " a fost lasata deoparte.");
      }
      if (!p) continue;
      sumX += p->x;
      sumY += p->y;
      fix.pairs.push_back({list[a].j, list[a].bearing, list[b].j, list[b].bearing});
    }
  }
  if (fix.pairs.empty()) return false;
  fix.sightings = static_cast<int32_t>(list.size());
  const auto pairs = static_cast<int32_t>(fix.pairs.size());
  RecordFix(ctx, i, S, std::move(fix), sumX, sumY, pairs);
  return true;
}

// The directions of one setup share its orientation, so the triples are
// formed within each setup; a target read again in the same setup adds no
// direction of its own.
bool ResectPoint(PassContext& ctx, int32_t i, Statie& S) {
  if (!HasNoPosition(S)) return false;
  const Network& net = ctx.network;
  struct Reading {
    int32_t j;
    double direction;  // turned by 200 grads
  };
  double sumX = 0;
  double sumY = 0;
  int32_t triples = 0;
  int32_t sightings = 0;
  std::vector<Reading> list;
  for (int32_t setup : net.SetupsOf(i)) {
    list.clear();
    for (int32_t k : net.MeasurementsOf(setup)) {
      const Measurement& L = net.MeasurementAt(k);
      if (L.point == i || L.direction == NO_VALUE || !HasPosition(net[L.point])) continue;
      if (!list.empty() && list.back().j == L.point) continue;
      list.push_back({L.point, NormalizeGrad(L.direction - 200.0)});
    }
    if (list.size() < 3) continue;
    sightings += static_cast<int32_t>(list.size());
    for (size_t u = 0; u < list.size(); ++u) {
      for (size_t v = u + 1; v < list.size(); ++v) {
        for (size_t w = v + 1; w < list.size(); ++w) {
          bool guardFailed = false;
          const auto p = ResectCassini(PointOf(net[list[u].j]), list[u].direction, PointOf(net[list[v].j]),
                                       list[v].direction, PointOf(net[list[w].j]), list[w].direction, &guardFailed);
          if (guardFailed) {
            Note(ctx, "EROARE COTANGENTA ! Statia " + S.name + ": vizele catre " + net[list[u].j].name + ", " +
                          net[list[v].j].name + " si " + net[list[w].j].name + " au fost lasate deoparte.");
          }
          if (!p) continue;
          sumX += p->x;
          sumY += p->y;
          ++triples;
        }
      }
    }
  }
  if (triples == 0) return false;
  PointFix fix;
  fix.resection = true;
  fix.sightings = sightings;
  RecordFix(ctx, i, S, std::move(fix), sumX, sumY, triples);
  return true;
}

bool FreeNetworkStart(PassContext& ctx, const ControlPointData& data) {
  if (ctx.activatedCount >= data.controlPointCount) return false;
  // The last recorded entry of each name.
  std::unordered_map<std::string, const Reper*> entries;
  for (const Reper& r : data.controlPoints) entries[r.name] = &r;
  for (Statie& s : ctx.network) {
    if (HasPosition(s)) continue;
    auto it = entries.find(s.name);
    if (it == entries.end()) continue;
    const Reper& r = *it->second;
    // An entry without a plane position cannot start the network.
    if (r.x == NO_VALUE || r.y == NO_VALUE) continue;
    s.isControl = 1;
    s.x = r.x;
    s.y = r.y;
    if (r.z != NO_VALUE) s.z = r.z;
    ++ctx.activatedCount;
    ctx.progressFlag = 1;
    return true;
  }
  return false;
}

void RunPasses(PassContext& ctx, const ControlPointData& data) {
  do {
    ctx.progressFlag = 0;
    ++ctx.passCount;
    for (int32_t i = 0; i < ctx.network.Count(); ++i) {
      try {
        for (int32_t setup : ctx.network.SetupsOf(i)) {
          OrientSetup(ctx, setup);
          FixPolarPoints(ctx, setup);
        }
        Statie S = ctx.network[i];
        if (!IntersectPoint(ctx, i, S)) ResectPoint(ctx, i, S);
      } catch (const RunError& e) {
        if (!e.file().empty() || !e.detail().empty()) throw;
        throw RunError(e.code(), std::string(), 0,
                       "Calculul coordonatelor provizorii s-a oprit la punctul " + ctx.network[i].name + ".");
      }
    }
    if (ctx.progressFlag == 0) FreeNetworkStart(ctx, data);
  } while (ctx.progressFlag == 1);
}

}  // namespace geo
