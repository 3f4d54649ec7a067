/*
 * Builds ExportData from the module state. It first collects the network points that have a
 * position, in table order, with their kind, precision and height deviation, and then appends the
 * side shots. pointOf maps network indices to indices in data.points, with -1 for points that have
 * no position. The sighting pass uses pointOf both to skip such points and to store export
 * indices. Sightings come from the setups' measurements, one per pair, and are then flagged
 * through a map keyed by the unordered network pair.
 */
#include "export/export_data.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "textfile/textfile.h"

namespace geo {

namespace {

uint64_t PairKey(int32_t a, int32_t b) {
  // Ordering the pair first makes (a, b) and (b, a) one key: the smaller index goes in the high 32
  // bits, the larger in the low ones.
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

PointKind KindOf(const Statie& s, FixMethod fix, bool setUp) {
  // The checks run in order of precedence, so a control point that was also resected stays a
  // control point.
  if (s.isControl == 1) return PointKind::kControl;
  if (fix == FixMethod::kResection) return PointKind::kResection;
  if (fix == FixMethod::kIntersection) return PointKind::kIntersection;
  return setUp ? PointKind::kStation : PointKind::kPolar;
}

}  // namespace

std::string_view PointKindName(PointKind kind) {
  switch (kind) {
    case PointKind::kControl:
      return "control";
    case PointKind::kResection:
      return "resection";
    case PointKind::kIntersection:
      return "intersection";
    case PointKind::kStation:
      return "station";
    case PointKind::kPolar:
      return "polar";
    case PointKind::kSideShot:
      return "side shot";
  }
  return "";
}

ExportData CollectExportData(const ModuleState& state) {
  const std::string& base = state.baseName;
  ExportData data;
  data.fieldBook = std::filesystem::path(MakeFileName(base, ".RAW")).filename().string();
  data.planeIterations = state.planeIterationCount;
  data.plane = state.plane;
  data.localFrame = state.networkFrame.on;

  const Network& net = state.network;
  const size_t n = static_cast<size_t>(net.Count());
  std::vector<int32_t> pointOf(n, -1);
  for (int32_t i = 0; i < net.Count(); ++i) {
    const Statie& s = net[i];
    if (!HasPosition(s)) continue;
    const size_t k = static_cast<size_t>(i);
    ExportPoint p;
    p.name = s.name;
    p.x = s.x;
    p.y = s.y;
    p.z = s.z;
    p.kind = KindOf(s, k < state.fixMethods.size() ? state.fixMethods[k] : FixMethod::kOther, !net.SetupsOf(i).empty());
    if (data.plane.present && k < data.plane.points.size()) p.precision = data.plane.points[k];
    if (state.heights.present && k < state.heights.sz.size()) p.sz = state.heights.sz[k];
    pointOf[k] = static_cast<int32_t>(data.points.size());
    data.points.push_back(std::move(p));
  }

  // A pair is one sighting however often it was measured (a direction or a
  // distance), entered from the first of its points in table order.
  std::unordered_map<uint64_t, size_t> sightingOf;
  std::vector<int32_t> targets;
  auto targetsOf = [&](int32_t i, std::vector<int32_t>& out) {
    out.clear();
    for (int32_t setup : net.SetupsOf(i)) {
      for (int32_t k : net.MeasurementsOf(setup)) {
        const Measurement& m = net.MeasurementAt(k);
        // A measurement counts only if it has a direction or a distance and does not aim at the
        // setup's own point. Sorting and removing duplicates leaves each target once, ready for
        // binary_search.
        if (m.point != i && (m.direction != NO_VALUE || m.distance != NO_VALUE)) out.push_back(m.point);
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  };
  std::vector<int32_t> back;
  for (int32_t i = 0; i < net.Count(); ++i) {
    if (pointOf[static_cast<size_t>(i)] < 0) continue;
    targetsOf(i, targets);
    for (int32_t j : targets) {
      if (pointOf[static_cast<size_t>(j)] < 0) continue;
      targetsOf(j, back);
      // both is true when one of j's own setups also measured i.
      const bool both = std::binary_search(back.begin(), back.end(), i);
      if (both && j < i) continue;  // entered from j already
      sightingOf.emplace(PairKey(i, j), data.sightings.size());
      data.sightings.push_back({pointOf[static_cast<size_t>(i)], pointOf[static_cast<size_t>(j)], both, false});
    }
  }
  for (const FlaggedObservation& f : data.plane.flagged) {
    // The map is keyed by network indices, so flagged observations are matched in those terms. A
    // flagged observation between points that have no sighting changes nothing.
    const auto it = sightingOf.find(PairKey(f.from, f.to));
    if (it != sightingOf.end()) data.sightings[it->second].flagged = true;
  }

  // Side shots are appended after the network points, without precision or sz, and take no part in
  // sightings. Those lacking x or y are skipped.
  for (const RadiatedPoint& r : state.radiatedPoints) {
    if (r.x == NO_VALUE || r.y == NO_VALUE) continue;
    ExportPoint p;
    p.name = r.name;
    p.x = r.x;
    p.y = r.y;
    p.z = r.z;
    p.kind = PointKind::kSideShot;
    data.points.push_back(std::move(p));
  }
  return data;
}

}  // namespace geo
