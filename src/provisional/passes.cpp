#include "provisional/passes.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"

namespace geo {

namespace {

bool HasPosition(const Statie& s) { return s.x != NO_VALUE && s.y != NO_VALUE; }
bool HasNoPosition(const Statie& s) { return s.x == NO_VALUE && s.y == NO_VALUE; }

std::string CoordinatePair(const Statie& s) {
  std::string line;
  AppendFixed(line, s.x, 7, 4);
  line += "  ";
  AppendFixed(line, s.y, 7, 4);
  return line;
}

// The report's second line of a fix: the console's one and the sighting count.
std::string CoordinatePairWithCount(const Statie& s, size_t n) {
  std::string line = CoordinatePair(s);
  line += " (";
  AppendInt(line, int64_t(n));
  line += ")";
  return line;
}

}  // namespace

double CombineOrientation(double earlier, double current) {
  CircularMeanGrad mean;
  mean.Add(earlier);
  mean.Add(current);
  return mean.Mean();
}

double DistanceCoefficient(double mx, double my, double mz) {
  const double R = 6378956.681;
  const double ex = mx - 500000.0;
  const double ey = my - 500000.0;
  const double d2 = Checked(ex * ex + ey * ey);
  return Checked((1.0 + CheckedDiv(d2, 4.0 * R * R)) * (0.99975 * (1.0 - CheckedDiv(mz, R))));
}

void IndexMeasuredCells(PassContext& ctx, const std::vector<std::pair<int32_t, int32_t>>* touched) {
  const size_t n = ctx.state.links.size();
  ctx.rows.assign(n, {});
  ctx.cols.assign(n, {});
  if (touched) {
    for (const auto& [i, j] : *touched) ctx.rows[size_t(i)].push_back(j);
    for (auto& row : ctx.rows) {
      std::sort(row.begin(), row.end());
      row.erase(std::unique(row.begin(), row.end()), row.end());
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const auto& row = ctx.state.links[i];
      for (size_t j = 0; j < row.size(); ++j) {
        const Legaturi& c = row[j];
        if (c.direction != NO_VALUE || c.zenith != NO_VALUE || c.distance != NO_VALUE || c.targetHeight != NO_VALUE) {
          ctx.rows[i].push_back(int32_t(j));
        }
      }
    }
  }
  // Rows are walked in index order, so the columns come out sorted.
  for (size_t i = 0; i < n; ++i) {
    for (int32_t j : ctx.rows[i]) ctx.cols[size_t(j)].push_back(int32_t(i));
  }
}

void OrientStation(PassContext& ctx, int32_t i, Statie& S) {
  if (!HasPosition(S)) return;  // no value can be counted
  auto& stations = ctx.state.stations;
  const auto& links = ctx.state.links[size_t(i)];
  CircularMeanGrad mean;
  for (int32_t j : ctx.rows[size_t(i)]) {
    if (j == i) continue;
    const Legaturi& L = links[size_t(j)];
    const Statie& target = stations[size_t(j)];
    if (L.direction == NO_VALUE || !HasPosition(target)) continue;
    const double b = RadToGrad(Bearing(target.x - S.x, target.y - S.y));
    mean.Add(NormalizeGrad(b - L.direction));
  }
  if (mean.Count() == 0) return;
  double m = mean.Mean();
  if (S.orientation != NO_VALUE) m = CombineOrientation(S.orientation, m);
  S.orientation = m;
  stations[size_t(i)].orientation = m;
}

void FixPolarPoints(PassContext& ctx, int32_t i, const Statie& S) {
  auto& stations = ctx.state.stations;
  const auto& links = ctx.state.links[size_t(i)];
  const bool canPlace = S.orientation != NO_VALUE && HasPosition(S);
  const bool canLevel = S.z != NO_VALUE && S.instrumentHeight != NO_VALUE;
  if (!canPlace && !canLevel) return;
  for (int32_t j : ctx.rows[size_t(i)]) {
    if (j == i) continue;
    const Legaturi& L = links[size_t(j)];
    if (L.zenith == NO_VALUE || L.distance == NO_VALUE) continue;
    Statie& T = stations[size_t(j)];
    if (canPlace && L.direction != NO_VALUE && HasNoPosition(T)) {
      ctx.progressFlag = 1;
      const double theta = NormalizeGrad(S.orientation + L.direction);
      const double hd = std::sin(GradToRad(L.zenith)) * L.distance;
      const double x = Checked(S.x + hd * std::cos(GradToRad(theta)));
      const double y = Checked(S.y + hd * std::sin(GradToRad(theta)));
      T.x = x;
      T.y = y;
    }
    // A height found for an already placed target is kept too.
    if (canLevel && L.targetHeight != NO_VALUE && T.z == NO_VALUE) {
      T.z = Checked(S.z + L.distance * std::cos(GradToRad(L.zenith)) + S.instrumentHeight - L.targetHeight);
    }
  }
}

bool IntersectPoint(PassContext& ctx, int32_t i, Statie& S) {
  if (!HasNoPosition(S)) return false;
  const auto& stations = ctx.state.stations;
  struct Ray {
    int32_t j;
    double bearing;
  };
  std::vector<Ray> list;
  for (int32_t j : ctx.cols[size_t(i)]) {
    if (j == i) continue;
    const Statie& A = stations[size_t(j)];
    const Legaturi& L = ctx.state.links[size_t(j)][size_t(i)];
    if (!HasPosition(A) || L.direction == NO_VALUE || A.orientation == NO_VALUE) continue;
    list.push_back({j, NormalizeGrad(A.orientation + L.direction)});
  }
  if (list.size() < 2) return false;

  double sumX = 0;
  double sumY = 0;
  int32_t pairs = 0;
  std::string pairText;
  for (size_t a = 0; a + 1 < list.size(); ++a) {
    for (size_t b = a + 1; b < list.size(); ++b) {
      const Statie& A = stations[size_t(list[a].j)];
      const Statie& B = stations[size_t(list[b].j)];
      const double ta = SafeTan(GradToRad(list[a].bearing), ctx.console);
      const double tb = SafeTan(GradToRad(list[b].bearing), ctx.console);
      // Parallel rays, or a bearing whose tangent failed, give no position.
      if (ta == NO_VALUE || tb == NO_VALUE || ta - tb == 0.0) continue;
      const double x = CheckedDiv(ta * A.x - tb * B.x - A.y + B.y, ta - tb);
      const double y = Checked(ta * (x - A.x) + A.y);
      sumX += x;
      sumY += y;
      ++pairs;
      pairText += "(";
      pairText += A.name;
      pairText += "(";
      AppendFixed(pairText, list[a].bearing, 5, 5);
      pairText += "),";
      pairText += B.name;
      pairText += "(";
      AppendFixed(pairText, list[b].bearing, 5, 5);
      pairText += ")";
    }
  }
  if (pairs == 0) return false;
  S.x = CheckedDiv(sumX, double(pairs));
  S.y = CheckedDiv(sumY, double(pairs));
  ctx.state.stations[size_t(i)] = S;
  ctx.progressFlag = 1;
  ++ctx.fixedCount;

  ctx.console.WriteLine("Statia " + S.name + " calculata prin intersectii de vize din statiile " + pairText);
  ctx.console.WriteLine(CoordinatePair(S));
  ctx.report.WriteLine("Statia " + S.name + " calculata prin inters.de vize din statiile " + pairText);
  ctx.report.WriteLine(CoordinatePairWithCount(S, list.size()));
  return true;
}

bool ResectPoint(PassContext& ctx, int32_t i, Statie& S) {
  if (!HasNoPosition(S)) return false;
  const auto& stations = ctx.state.stations;
  const auto& links = ctx.state.links[size_t(i)];
  struct Reading {
    int32_t j;
    double direction;
  };
  std::vector<Reading> list;
  for (int32_t j : ctx.rows[size_t(i)]) {
    if (j == i) continue;
    const Legaturi& L = links[size_t(j)];
    if (L.direction == NO_VALUE || !HasPosition(stations[size_t(j)])) continue;
    list.push_back({j, NormalizeGrad(L.direction - 200.0)});
  }
  if (list.size() < 3) return false;

  double sumX = 0;
  double sumY = 0;
  int32_t triples = 0;
  for (size_t u = 0; u < list.size(); ++u) {
    for (size_t v = u + 1; v < list.size(); ++v) {
      for (size_t w = v + 1; w < list.size(); ++w) {
        const Statie& K1 = stations[size_t(list[u].j)];
        const Statie& K2 = stations[size_t(list[v].j)];
        const Statie& K3 = stations[size_t(list[w].j)];
        const double alpha = GradToRad(NormalizeGrad(list[v].direction - list[u].direction));
        const double gamma = GradToRad(NormalizeGrad(list[w].direction - list[v].direction));
        const double ca = SafeCot(alpha, ctx.console);
        const double cc = SafeCot(gamma, ctx.console);
        if (ca == NO_VALUE || cc == NO_VALUE) continue;
        const double P1 = ca * (K1.x - K2.x) - (K1.y - K2.y);
        const double Q1 = ca * (K1.y - K2.y) + (K1.x - K2.x);
        const double P2 = cc * (K3.x - K2.x) + (K3.y - K2.y);
        const double Q2 = cc * (K3.y - K2.y) - (K3.x - K2.x);
        const double sp = P1 + P2;
        const double sq = Q1 + Q2;
        const double den = Checked(sp * sp + sq * sq);
        // All points on one circle through the station: no position.
        if (den == 0.0) continue;
        const double f = CheckedDiv(P2 * Q1 - Q2 * P1, den);
        sumX += Checked(K2.x + sp * f);
        sumY += Checked(K2.y + sq * f);
        ++triples;
      }
    }
  }
  if (triples == 0) return false;
  S.x = CheckedDiv(sumX, double(triples));
  S.y = CheckedDiv(sumY, double(triples));
  ctx.state.stations[size_t(i)] = S;
  ctx.progressFlag = 1;
  ++ctx.fixedCount;

  std::string head = "Statia " + S.name + " calculata prin retrointersectie din ";
  AppendInt(head, int64_t(list.size()));
  head += " vize.";
  ctx.console.WriteLine(head);
  ctx.console.WriteLine(CoordinatePair(S));
  ctx.report.WriteLine(head);
  ctx.report.WriteLine(CoordinatePairWithCount(S, list.size()));
  return true;
}

bool FreeNetworkStart(PassContext& ctx, const ControlPointData& data) {
  if (ctx.activatedCount >= data.controlPointCount) return false;
  // The last recorded entry of each name.
  std::unordered_map<std::string, const Reper*> entries;
  for (const Reper& r : data.controlPoints) entries[r.name] = &r;
  for (Statie& s : ctx.state.stations) {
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
  auto& stations = ctx.state.stations;
  do {
    ctx.progressFlag = 0;
    ++ctx.passCount;
    for (int32_t i = 0; i <= ctx.state.lastStationIndex; ++i) {
      Statie S = stations[size_t(i)];
      OrientStation(ctx, i, S);
      FixPolarPoints(ctx, i, S);
      if (!IntersectPoint(ctx, i, S)) ResectPoint(ctx, i, S);
    }
    if (ctx.progressFlag == 0) FreeNetworkStart(ctx, data);
  } while (ctx.progressFlag == 1);
}

void WriteProvisionalReport(ModuleState& state, TextFile& report, int32_t fixedCount,
                            const std::vector<std::vector<int32_t>>* rows) {
  const std::string base = state.baseName;
  const auto& stations = state.stations;
  const size_t n = state.lastStationIndex >= 0 ? size_t(state.lastStationIndex) + 1 : 0;
  std::string line;

  report.WriteLine("COORDONATE PROVIZORII");
  report.WriteLine("=====================");
  TextFile pro;
  pro.OpenRewrite(MakeFileName(base, ".PRO"));
  for (size_t i = 0; i < n; ++i) {
    const Statie& s = stations[i];
    report.WriteLine(CoordinateLine(s.name, s.x, s.y, s.z, 4));
    pro.WriteLine(CoordinateLine(s.name, s.x, s.y, s.z, 5));
  }
  pro.Close();
  line = "Puncte calculate prin intersectii de vize:";
  AppendInt(line, fixedCount);
  report.WriteLine(line);
  report.WriteLine("");

  report.WriteLine("Detalii masuratori:");
  report.WriteLine("-------------------");
  std::vector<int32_t> all;
  for (size_t i = 0; i < n; ++i) {
    const Statie& s = stations[i];
    line = "Statia: ";
    line += s.name;
    line += ": ";
    if (s.instrumentHeight != NO_VALUE) {
      line += "hi:";
      AppendFixed(line, s.instrumentHeight, 4, 5);
    }
    report.WriteLine(line);
    const std::vector<int32_t>* points = rows ? &(*rows)[i] : nullptr;
    if (!points) {
      all.resize(n);
      for (size_t j = 0; j < n; ++j) all[j] = int32_t(j);
      points = &all;
    }
    const auto& row = state.links[i];
    for (int32_t jj : *points) {
      const size_t j = size_t(jj);
      const Legaturi& L = row[j];
      if (!(L.zenith != NO_VALUE || L.distance != NO_VALUE || (j != i && L.direction != NO_VALUE))) continue;
      line = "-cu: ";
      line += stations[j].name;
      line += ": ";
      auto field = [&line](const char* label, double value) {
        if (value == NO_VALUE) return;
        line += label;
        AppendFixed(line, value, 4, 5);
        line += "; ";
      };
      field("Dir: ", L.direction);
      field("Zen: ", L.zenith);
      field("Dis: ", L.distance);
      field("hs: ", L.targetHeight);
      report.WriteLine(line);
    }
    report.WriteLine("-------------------");
  }
  report.Close();
}

}  // namespace geo
