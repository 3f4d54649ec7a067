#include "export/export_data.h"

#include <filesystem>
#include <unordered_map>

#include "network/coordinate_list.h"
#include "network/field_book.h"
#include "textfile/errors.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

bool Measured(const Legaturi* link) {
  return link != nullptr && (link->direction != NO_VALUE || link->distance != NO_VALUE);
}

uint64_t PairKey(int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

PointKind KindOf(const Statie& s, FixMethod fix, bool setUp) {
  if (s.isControl == 1) return PointKind::kControl;
  if (fix == FixMethod::kResection) return PointKind::kResection;
  if (fix == FixMethod::kIntersection) return PointKind::kIntersection;
  return setUp ? PointKind::kStation : PointKind::kPolar;
}

// The side shots of <base>.RAD; none when "Calcul radiate" has not run.
std::vector<Reper> SideShots(const std::string& fileName) {
  try {
    return ReadCoordinateList(fileName);
  } catch (const RunError& e) {
    if (e.code() == kFileNotFound) return {};
    throw;
  }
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

  const Network net = CurrentNetwork(state);
  const FieldBook book = ReadFieldBook(MakeFileName(base, ".RAW"));
  AttachFieldBookLines(book, data.plane.tests);
  const size_t n = static_cast<size_t>(net.Count());
  std::vector<bool> setUp(n, false);
  for (const FieldBook::Event& e : book.events) {
    const FieldLine& line = book.LineOf(e);
    if (line.record != Record::kSetup) continue;
    const int32_t s = net.Find(line.name);
    if (s != NOT_FOUND) setUp[static_cast<size_t>(s)] = true;
  }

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
    p.kind = KindOf(s, k < state.fixMethods.size() ? state.fixMethods[k] : FixMethod::kOther, setUp[k]);
    if (data.plane.present && k < data.plane.points.size()) p.precision = data.plane.points[k];
    if (state.heights.present && k < state.heights.sz.size()) p.sz = state.heights.sz[k];
    pointOf[k] = static_cast<int32_t>(data.points.size());
    data.points.push_back(std::move(p));
  }

  std::unordered_map<uint64_t, size_t> sightingOf;
  for (int32_t i = 0; i < net.Count(); ++i) {
    if (pointOf[static_cast<size_t>(i)] < 0) continue;
    for (const LinkCell& cell : net.Row(i)) {
      const int32_t j = cell.point;
      if (j == i || pointOf[static_cast<size_t>(j)] < 0 || !Measured(&cell.link)) continue;
      const bool both = Measured(net.Link(j, i));
      if (both && j < i) continue;  // entered from j already
      sightingOf.emplace(PairKey(i, j), data.sightings.size());
      data.sightings.push_back({pointOf[static_cast<size_t>(i)], pointOf[static_cast<size_t>(j)], both, false});
    }
  }
  for (const FlaggedObservation& f : data.plane.flagged) {
    const auto it = sightingOf.find(PairKey(f.from, f.to));
    if (it != sightingOf.end()) data.sightings[it->second].flagged = true;
  }

  for (const Reper& r : SideShots(MakeFileName(base, ".RAD"))) {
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

void AttachFieldBookLines(const FieldBook& book, PlaneTestSummary& tests) {
  std::unordered_map<std::string, std::vector<TestedObservation*>> wanted;
  const auto key = [](const std::string& from, const std::string& to) { return from + '\n' + to; };
  for (auto* list : {&tests.flagged, &tests.largest}) {
    for (TestedObservation& o : *list) wanted[key(o.from, o.to)].push_back(&o);
  }
  if (wanted.empty()) return;
  const std::string* station = nullptr;
  for (const FieldBook::Event& e : book.events) {
    const FieldLine& line = book.LineOf(e);
    if (line.record == Record::kSetup) {
      station = &line.name;
      continue;
    }
    const FieldLine* m = line.IsSighting() && station != nullptr ? book.MeasurementOf(e) : nullptr;
    if (m == nullptr) continue;
    const auto it = wanted.find(key(*station, line.name));
    if (it == wanted.end()) continue;
    for (TestedObservation* o : it->second) {
      const bool measures = o->kind == "dir" ? m->direction != NO_VALUE
                                             : m->record != Record::kAnglesOnly && m->distance != NO_VALUE;
      if (measures) o->line = m->number;
    }
  }
}

}  // namespace geo
