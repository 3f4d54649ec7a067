#include "adjust2d/plane_model.h"

#include <cmath>

#include "geodesy/height.h"
#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/report_text.h"

namespace geo {

namespace {

double SinZenith(const Legaturi& link) { return std::sin(GradToRad(link.zenith)); }

// In the constrained mode a control point's coordinates are fixed.
void ZeroFixedPoints(const Statie& i, const Statie& j, bool constrained, Coefficients& c) {
  if (!constrained) return;
  if (i.isControl == 1) c.ai = c.bi = 0;
  if (j.isControl == 1) c.aj = c.bj = 0;
}

// Each station's line, then the lines of its equations.
void WriteEquationSection(const Network& network, const std::vector<PlaneEquation>& equations, const char* title,
                          TextFile& report) {
  WriteHeading(report, title);
  size_t e = 0;
  for (int32_t i = 0; i < network.Count(); ++i) {
    report.WriteLine("Statia " + network[i].name);
    for (; e < equations.size() && equations[e].station == i; ++e) {
      const PlaneEquation& q = equations[e];
      const int64_t si = q.station, sj = q.point;
      report.WriteLine(EquationLine(network[q.point].name, q.p, q.l,
                                    {{" a(", 3 * sj, q.c.aj},
                                     {" b(", 3 * sj + 1, q.c.bj},
                                     {" a(", 3 * si, q.c.ai},
                                     {" b(", 3 * si + 1, q.c.bi}}));
    }
  }
}

// A line of the correction check: the label, then initial value,
// correction, adjusted value and difference (4, 5).
void WriteCheckLine(TextFile& report, std::string& line, const char* label, double initial, double correction,
                    double adjusted, double diff) {
  line = label;
  for (double value : {initial, correction, adjusted}) {
    AppendFixed(line, value, 4, 5);
    line += ' ';
  }
  AppendFixed(line, diff, 4, 5);
  report.WriteLine(line);
}

// The cofactor entries the error ellipses read: x and y of each sighting's two
// points. The free-network solution then forms only these.
std::vector<std::pair<int32_t, int32_t>> EllipseCofactorEntries(const Network& network) {
  std::vector<std::pair<int32_t, int32_t>> entries;
  for (int32_t i = 0; i < network.Count(); ++i) {
    for (const LinkCell& cell : network.Row(i)) {
      const int32_t j = cell.point;
      if (j == i || cell.link.direction == NO_VALUE) continue;
      for (int32_t a : {3 * i, 3 * i + 1, 3 * j, 3 * j + 1}) {
        for (int32_t b : {3 * i, 3 * i + 1, 3 * j, 3 * j + 1}) entries.emplace_back(a, b);
      }
    }
  }
  return entries;
}

const char* const kDirectionLabel = "Abaterea maxima (neinchiderea) pe orientari (g):";
const char* const kDistanceLabel = "Abaterea maxima (neinchiderea) pe distante (m):";

}  // namespace

double DirectionWeight(double d) {
  const double centring = CheckedDiv(RadToGrad(1) * 0.002, d);
  return CheckedDiv(1.0, centring * centring + 1.6e-7);
}

double DistanceWeight(double d) {
  const double sigma = 5 + 0.003 * d / 1000;  // mm
  return CheckedDiv(1e6, sigma * sigma);
}

Coefficients DirectionCoefficients(const Statie& i, const Statie& j, double d, bool constrained) {
  const double rho = RadToGrad(1);
  const double d2 = d * d;
  Coefficients c;
  c.aj = CheckedDiv(-rho * (j.y - i.y), d2);
  c.bj = CheckedDiv(rho * (j.x - i.x), d2);
  c.ai = -c.aj;
  c.bi = -c.bj;
  ZeroFixedPoints(i, j, constrained, c);
  return c;
}

Coefficients DistanceCoefficients(const Statie& i, const Statie& j, double d, bool constrained) {
  Coefficients c;
  c.aj = CheckedDiv(j.x - i.x, d);
  c.bj = CheckedDiv(j.y - i.y, d);
  c.ai = -c.aj;
  c.bi = -c.bj;
  ZeroFixedPoints(i, j, constrained, c);
  return c;
}

double DirectionFreeTerm(double value, double orientation) { return WrapHalfTurn(value - orientation); }

void PlaneModel::ApplyPreviousCorrections(Network& network) {
  for (int32_t i = 0; i < network.Count(); ++i) {
    Statie& s = network[i];
    if (s.x != NO_VALUE) s.x += s.dx;
    if (s.y != NO_VALUE) s.y += s.dy;
    if (s.orientation != NO_VALUE) s.orientation += s.orientationCorrection;
    s.dx = 0;
    s.dy = 0;
    s.orientationCorrection = 0;
    for (LinkCell& cell : network.Row(i)) {
      cell.link.directionCorrection = 0;
      cell.link.distanceCorrection = 0;
    }
  }
}

void PlaneModel::OrientStations(Network& network) {
  orientations_.assign(static_cast<size_t>(network.Count()), {});
  offset_ = carried_.value_or(0.0);
  bool decided = carried_.has_value();
  for (int32_t i = 0; i < network.Count(); ++i) {
    StationOrientation& o = orientations_[static_cast<size_t>(i)];
    o.terms = OrientationTerms(network, i);
    if (!decided && !o.terms.empty()) {
      offset_ = std::fabs(o.terms[0].bearing - o.terms[0].reading) < 5 ? 10 : 0;
      decided = true;
    }
    if (carried_ && network[i].orientation != NO_VALUE) {
      o.mean = network[i].orientation;
    } else {
      o.mean = MeanOrientation(o.terms, offset_);
      network[i].orientation = o.mean;
    }
  }
}

void PlaneModel::BuildDirectionEquations(const Network& network) {
  directions_.clear();
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    if (!HasPosition(si) || si.orientation == NO_VALUE) continue;
    for (const LinkCell& cell : network.Row(i)) {
      const int32_t j = cell.point;
      const Statie& sj = network[j];
      const double r = cell.link.direction;
      if (j == i || r == NO_VALUE || !HasPosition(sj)) continue;
      const double theta = BearingGrad(si, sj);
      const double l = DirectionFreeTerm(NormalizeGrad(theta - (offset_ + r)), si.orientation);
      const double d = HorizontalDistance(si, sj);
      if (d == 0) continue;
      directions_.push_back({i, j, DirectionWeight(d), l, DirectionCoefficients(si, sj, d, constrained_)});
    }
  }
}

void PlaneModel::BuildDistanceEquations(const Network& network) {
  distances_.clear();
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    if (!HasPosition(si)) continue;
    for (const LinkCell& cell : network.Row(i)) {
      const int32_t j = cell.point;
      const Statie& sj = network[j];
      const Legaturi& link = cell.link;
      if (j == i || link.distance == NO_VALUE || !HasPosition(sj)) continue;
      const double d = HorizontalDistance(si, sj);
      if (d == 0) continue;
      const double l = d - HorizontalFromSlope(link.distance, link.zenith) * k_;
      distances_.push_back({i, j, DistanceWeight(d), l, DistanceCoefficients(si, sj, d, constrained_)});
    }
  }
}

EquationStore PlaneModel::FormEquations(Network& network) {
  OrientStations(network);
  BuildDirectionEquations(network);
  BuildDistanceEquations(network);
  // Unknowns of station s: 3s (x), 3s + 1 (y), 3s + 2 (orientation).
  EquationStore equations(3 * network.Count());
  observations_.clear();
  for (const PlaneEquation& e : directions_) {
    const int32_t i = e.station, j = e.point;
    equations.Add({{3 * i, e.c.ai}, {3 * i + 1, e.c.bi}, {3 * i + 2, -1.0}, {3 * j, e.c.aj}, {3 * j + 1, e.c.bj}},
                  e.l, e.p);
    observations_.push_back({i, j, ObservationKind::kDirection, network.Link(i, j)->direction});
  }
  // A distance between two fixed points has its line but no equation.
  for (const PlaneEquation& e : distances_) {
    if (!e.c.AnyNonZero()) continue;
    const int32_t i = e.station, j = e.point;
    equations.Add({{3 * i, e.c.ai}, {3 * i + 1, e.c.bi}, {3 * j, e.c.aj}, {3 * j + 1, e.c.bj}}, e.l, e.p);
    const Legaturi& link = *network.Link(i, j);
    observations_.push_back(
        {i, j, ObservationKind::kDistance, HorizontalFromSlope(link.distance, link.zenith) * k_});
  }
  return equations;
}

LsqOptions PlaneModel::SolutionOptions(const Network& network) const {
  return {.constrained = constrained_,
          .datumDefect = 3,
          .wantCofactor = true,
          .cofactorEntries = EllipseCofactorEntries(network)};
}

bool PlaneModel::CheckCorrections(Network& network) {
  check_.assign(static_cast<size_t>(network.Count()), {});
  sumO_ = 0;
  sumD_ = 0;
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    if (!HasPosition(si) || si.orientation == NO_VALUE) continue;
    for (LinkCell& cell : network.Row(i)) {
      const int32_t j = cell.point;
      const Statie& sj = network[j];
      Legaturi& link = cell.link;
      if (j == i || (link.direction == NO_VALUE && link.distance == NO_VALUE) || !HasPosition(sj)) continue;
      CheckedSighting c;
      c.point = j;
      const double d = HorizontalDistance(si, sj);
      c.coincident = d == 0;
      if (!c.coincident && link.direction != NO_VALUE) {
        c.hasDirection = true;
        c.theta = BearingGrad(si, sj);
        const double l = DirectionFreeTerm(NormalizeGrad(c.theta - (offset_ + link.direction)), si.orientation);
        c.v = DirectionCoefficients(si, sj, d, constrained_).Residual(si, sj, l);
        link.directionCorrection = c.v;
        c.thetaF = BearingGrad((sj.x + sj.dx) - (si.x + si.dx), (sj.y + sj.dy) - (si.y + si.dy));
        // A sighting due north has theta = 400 and may end just past 0.
        c.directionDiff = WrapHalfTurn(c.thetaF - c.theta) - c.v;
        sumO_ += c.directionDiff;
      }
      if (!c.coincident && link.distance != NO_VALUE) {
        c.hasDistance = true;
        const double sinZ = SinZenith(link);
        const double l = d - link.distance * sinZ * k_;
        const double v = DistanceCoefficients(si, sj, d, constrained_).Residual(si, sj, l);
        link.distanceCorrection = v;
        c.d = d;
        c.dF = HorizontalDistance((sj.x + sj.dx) - (si.x + si.dx), (sj.y + sj.dy) - (si.y + si.dy));
        c.k = v * sinZ;
        c.distanceDiff = c.dF - d - c.k;
        sumD_ += c.distanceDiff;
      }
      check_[static_cast<size_t>(i)].push_back(c);
    }
  }
  return std::fabs(sumO_) < 1 && std::fabs(sumD_) < 1;
}

bool PlaneModel::TakeSolution(Network& network, const LsqResult& solution) {
  for (int32_t s = 0; s < network.Count(); ++s) {
    network[s].dx = solution.corrections[3 * static_cast<size_t>(s)];
    network[s].dy = solution.corrections[3 * static_cast<size_t>(s) + 1];
    network[s].orientationCorrection = solution.corrections[3 * static_cast<size_t>(s) + 2];
  }
  const bool success = CheckCorrections(network);
  FindErrorEllipses(network, solution);
  return success;
}

// The relative error ellipse of each sighting with a direction: from the
// cofactor block of the coordinate difference j - i,
//   Q = Q_ii + Q_jj - Q_ij - Q_ji,
// scaled with s0, or without s0 with the a priori unit weight 1.
void PlaneModel::FindErrorEllipses(const Network& network, const LsqResult& solution) {
  ellipses_.clear();
  const double s0 = solution.s0Formed ? solution.s0 : 1.0;
  auto cof = [&](int32_t a, int32_t b) { return Cofactor(solution, a, b); };
  for (int32_t i = 0; i < network.Count(); ++i) {
    for (const LinkCell& cell : network.Row(i)) {
      const int32_t j = cell.point;
      if (j == i || cell.link.direction == NO_VALUE) continue;
      const int32_t xi = 3 * i, yi = 3 * i + 1, xj = 3 * j, yj = 3 * j + 1;
      const double qxx = cof(xi, xi) + cof(xj, xj) - cof(xi, xj) - cof(xj, xi);
      const double qyy = cof(yi, yi) + cof(yj, yj) - cof(yi, yj) - cof(yj, yi);
      const double qxy = cof(xi, yi) + cof(xj, yj) - cof(xi, yj) - cof(xj, yi);
      ellipses_.push_back({i, j, ErrorEllipse(qxx, qyy, qxy, s0)});
    }
  }
}

void PlaneModel::WriteEquations(const Network& network, TextFile& report) const {
  WriteOrientations(network, report);
  WriteEquationSections(network, report);
}

void PlaneModel::WriteOrientations(const Network& network, TextFile& report) const {
  WriteHeading(report, "COMPENSARILE ORIENTARILOR IN STATII");
  std::string line;
  for (int32_t i = 0; i < network.Count(); ++i) {
    const StationOrientation& o = orientations_[static_cast<size_t>(i)];
    for (const OrientationTerm& t : o.terms) {
      line = network[i].name;
      line += "->";
      line += network[t.point].name;
      line += ":Dir.mas:";
      AppendFixed(line, NormalizeGrad(offset_ + t.reading), 2, 7);
      line += " ung.co:";
      AppendFixed(line, t.bearing, 2, 7);
      line += " Zi=";
      AppendFixed(line, t.Value(offset_), 2, 7);
      report.WriteLine(line);
    }
    line = "Z mediu statie ";
    line += network[i].name;
    line += ":";
    AppendFixed(line, o.mean, 4, 7);
    report.WriteLine(line);
  }
  if (offset_ != 0) {
    report.EndLine();
    line = "Pentru a evita directiile orientate, am adaugat la dir. masurate ";
    AppendFixed(line, offset_, 4, 5);
    line += " grade.";
    report.WriteLine(line);
  }
}

void PlaneModel::WriteEquationSections(const Network& network, TextFile& report) const {
  WriteHeading(report, "MATRICEA ECUATIILOR DE DIRECTIE SI DISTANTA");
  WriteEquationSection(network, directions_, "Ecuatii de directie:", report);
  WriteEquationSection(network, distances_, "Ecuatii de distanta:", report);
}

void PlaneModel::WriteCheck(const Network& network, TextFile& report) const {
  std::string line;
  WriteCheckSection(network, "VERIFICARE CORECTII (initial,compensare,final,diferenta)", check_, report,
                    [&](const CheckedSighting& c) {
                      if (c.hasDirection) {
                        WriteCheckLine(report, line, "--orientare:", c.theta, c.v, c.thetaF, c.directionDiff);
                      }
                      if (c.hasDistance) WriteCheckLine(report, line, "--distanta:", c.d, c.k, c.dF, c.distanceDiff);
                    });
}

void PlaneModel::WriteResults(const Network& network, const LsqResult& /*solution*/, TextFile& report) const {
  WriteAdjustedCoordinates(network, report);
  WriteErrorEllipses(network, report);
}

void PlaneModel::WriteAdjustedCoordinates(const Network& network, TextFile& report) const {
  WriteHeading(report, "COORDONATE COMPENSATE SI ABATERI");
  std::string line;
  for (const Statie& s : network) {
    line = s.name;
    line += ' ';
    AppendFixed(line, s.x + s.dx, 7, 3);
    line += ' ';
    AppendFixed(line, s.y + s.dy, 7, 3);
    line += ' ';
    AppendFixed(line, s.dx, 3, 7);
    line += ' ';
    AppendFixed(line, s.dy, 3, 7);
    report.WriteLine(line);
  }
}

void PlaneModel::WriteErrorEllipses(const Network& network, TextFile& report) const {
  WriteHeading(report, "ELIPSELE ERORILOR PENTRU DIRECTII");
  std::string line;
  report.WriteLine("De_la  La  Semiaxa_mare  Semiaxa_mica  Orientarea_semiaxei_mari");
  for (const RelativeEllipse& r : ellipses_) {
    line = network[r.station].name;
    line += ' ';
    line += network[r.point].name;
    line += ' ';
    AppendFixed(line, r.ellipse.major, 5, 5);
    line += "  ";
    AppendFixed(line, r.ellipse.minor, 5, 5);
    line += "  ";
    AppendFixed(line, r.ellipse.bearing, 5, 5);
    report.WriteLine(line);
  }
}

void PlaneModel::WriteLists(const Network& network, const std::string& baseName, OutputFiles& files) const {
  TextFile pro;
  TextFile txt;
  files.Rewrite(pro, MakeFileName(baseName, ".PRO"));
  files.Rewrite(txt, MakeFileName(baseName, ".TXT"));
  for (const Statie& s : network) {
    pro.WriteLine(CoordinateLine(s.name, s.x + s.dx, s.y + s.dy, s.z, 5));
    txt.WriteLine(CoordinateLine(s.name, s.x + s.dx, s.y + s.dy, s.z, 3));
  }
  pro.Close();
  txt.Close();
}

namespace {

const char* const kCoordinateLabel = "Corectia maxima a coordonatelor (m):";

double LargestCoordinateCorrection(const Network& network) {
  LargestCorrection largest;
  for (const Statie& s : network) {
    largest.Add(s.dx);
    largest.Add(s.dy);
  }
  return largest.Value();
}

}  // namespace

std::string PlaneModel::WriteClosing(const Network& network, TextFile& report) const {
  LargestCorrection direction, distance;
  for (int32_t i = 0; i < network.Count(); ++i) {
    for (const LinkCell& cell : network.Row(i)) {
      if (cell.point == i) continue;
      if (cell.link.direction != NO_VALUE) direction.Add(cell.link.directionCorrection);
      if (cell.link.distance != NO_VALUE) distance.Add(cell.link.distanceCorrection);
    }
  }
  const std::string directionText = FormatFixed(direction.Value(), 5, 5);
  const std::string distanceText = FormatFixed(distance.Value(), 5, 5);
  const std::string coordinateText = FormatFixed(LargestCoordinateCorrection(network), 5, 5);
  report.EndLine();
  report.WriteLine(std::string(kDirectionLabel) + " " + directionText);
  report.WriteLine(std::string(kDistanceLabel) + " " + distanceText);
  report.WriteLine(std::string(kCoordinateLabel) + " " + coordinateText);
  return kDirectionLabel + directionText + "\r\n" + kDistanceLabel + distanceText + "\r\n" + kCoordinateLabel +
         coordinateText;
}

std::string PlaneModel::ConvergenceLine(const Network& network) const {
  return kCoordinateLabel + FormatFixed(LargestCoordinateCorrection(network), 5, 5);
}

std::vector<Observation> PlaneModel::EquationObservations() const { return observations_; }

std::vector<PointPrecision> PlanePrecision(const Network& network, const LsqResult& solution) {
  std::vector<PointPrecision> points(static_cast<size_t>(network.Count()));
  for (int32_t s = 0; s < network.Count(); ++s) {
    const int32_t x = 3 * s, y = 3 * s + 1;
    if (solution.unknowns.column[static_cast<size_t>(x)] < 0 || solution.unknowns.column[static_cast<size_t>(y)] < 0) {
      continue;
    }
    const double qxx = Cofactor(solution, x, x), qyy = Cofactor(solution, y, y), qxy = Cofactor(solution, x, y);
    PointPrecision& p = points[static_cast<size_t>(s)];
    p.present = true;
    p.sx = CheckedSqrt(std::fabs(qxx));
    p.sy = CheckedSqrt(std::fabs(qyy));
    const Ellipse e = ErrorEllipse(qxx, qyy, qxy, 1.0);
    p.major = e.major;
    p.minor = e.minor;
    p.bearing = e.bearing;
  }
  return points;
}

void PlaneModel::WritePointPrecision(const Network& network, const LsqResult& solution,
                                     const AdjustmentTests& /*tests*/, TextFile& report, TextFile& file) const {
  const std::vector<PointPrecision> points = PlanePrecision(network, solution);
  const double f95 = Ellipse95Factor();
  std::string line = "Precizia punctelor (m, 1 sigma; elipsa 95% = ";
  AppendFixed(line, f95, 0, 4);
  line += " x elipsa 1 sigma):";
  report.WriteLine(line);
  report.WriteLine("Punct  sx  sy  sp  a  b  orientare_a  a95  b95");
  file.WriteLine("point,x,y,sx,sy,sp,a,b,theta");
  for (int32_t s = 0; s < network.Count(); ++s) {
    const PointPrecision& p = points[static_cast<size_t>(s)];
    if (!p.present) continue;
    const Statie& st = network[s];
    const double sp = CheckedSqrt(p.sx * p.sx + p.sy * p.sy);
    line = st.name;
    for (double v : {p.sx, p.sy, sp, p.major, p.minor}) {
      line += ' ';
      AppendFixed(line, v, 0, 5);
    }
    line += ' ';
    AppendFixed(line, p.bearing, 0, 4);
    for (double v : {p.major * f95, p.minor * f95}) {
      line += ' ';
      AppendFixed(line, v, 0, 5);
    }
    report.WriteLine(line);
    line = CsvText(st.name);
    for (double v : {st.x + st.dx, st.y + st.dy, p.sx, p.sy, sp, p.major, p.minor}) {
      line += ',';
      line += CsvNumber(v, 5);
    }
    line += ',';
    line += CsvNumber(p.bearing, 6);
    file.WriteLine(line);
  }
}

bool PlaneModel::Observed() const { return !directions_.empty() || !distances_.empty(); }

std::string PlaneModel::UnknownName(const Network& network, int32_t unknown) const {
  const std::string& name = network[unknown / 3].name;
  switch (unknown % 3) {
    case 0:
      return "coordonata x a punctului " + name;
    case 1:
      return "coordonata y a punctului " + name;
    default:
      return "orientarea statiei " + name;
  }
}

const IterationKind& PlaneIterationKind() {
  static const IterationKind kind{"===============",
                                  "=  Iteratia 2D ",
                                  " =",
                                  ".",
                                  ".IDX",
                                  "Abaterea standard a unitatii de pondere 2D: s0=",
                                  ".OBS.csv",
                                  ".PTS.csv",
                                  "Compensare 2D",
                                  "nicio directie si nicio distanta nu a fost masurata intre doua puncte cu "
                                  "coordonate."};
  return kind;
}

PlaneIteration Adjust2DIteration(ModuleState& state, Console& console, IterationTimings* timings) {
  PlaneIteration it;
  // The first iteration after the provisional computation orients the
  // stations; the later ones carry the orientations and the offset on.
  std::optional<double> carried;
  if (state.planeIterationCount > 0) carried = state.orientationOffset;
  it.model = PlaneModel(state.constrainedAdjustment == 1, state.distanceCoefficient, carried);
  it.result = RunNextIteration(state, state.planeIterationCount, PlaneIterationKind(), it.model, console, timings);
  state.orientationOffset = it.model.offset();
  if (it.result.solved) {
    PlaneSummary& summary = state.plane;
    summary.present = true;
    summary.s0Formed = it.result.tests.s0Formed;
    summary.s0 = it.result.tests.s0;
    summary.verdict = it.result.tests.Verdict();
    summary.points = PlanePrecision(state.network, it.result.solution);
    summary.flagged.clear();
    for (size_t k : it.result.tests.flagged) {
      if (it.result.tests.tests[k].flag != ObservationFlag::kBlunder) continue;
      const Observation& o = it.result.tests.observations[k];
      summary.flagged.push_back({o.from, o.to, o.kind == ObservationKind::kDirection ? "dir" : "dist"});
    }
    summary.tests = SummarizeTests(it.result.tests, state.network);
    summary.tests.constrained = state.constrainedAdjustment == 1;
    summary.tests.reduced = state.correctDistances == 1;
    summary.tests.distanceCoefficient = state.distanceCoefficient;
  }
  return it;
}

}  // namespace geo
