/*
 * Runs one iteration of the plane (2D) adjustment over the station matrix state.links[i][j]. It
 * first folds the previous iteration's corrections into the coordinates and observations, rereads
 * the coordinates from <base>.PRO (and from <base>.REP in the constrained mode), orients every
 * station, forms one direction row and one distance row per sighting, and solves them by least
 * squares. The solved x and y corrections go into each station's dx and dy. The check then stores
 * each sighting's residual in its link for the next iteration, and the report, the error ellipses
 * and the coordinate lists are written. The unknowns of station s are 3s (x), 3s + 1 (y) and 3s +
 * 2 (its orientation), and the report, the equations and the ellipses all use this numbering.
 */
#include "adjust2d/adjust2d.h"

#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "adjust2d/plane_steps.h"
#include "adjustment/solution_step.h"
#include "network/readers.h"
#include "numeric/angles.h"
#include "numeric/lsq.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// A station whose x or y is NO_VALUE takes part in no orientation, equation or check.
bool HasPosition(const Statie& s) { return s.x != NO_VALUE && s.y != NO_VALUE; }

int32_t StationCount(const ModuleState& state) { return static_cast<int32_t>(state.stations.size()); }

// The zenith is read in grads, so a horizontal sight (100 g) gives a sine of 1.
double SinZenith(const Legaturi& link) { return std::sin(GradToRad(link.zenith)); }

// theta(i, j) in grads.
double BearingGrad(const Statie& from, const Statie& to) { return RadToGrad(Bearing(to.x - from.x, to.y - from.y)); }

double Distance(double dx, double dy) { return CheckedSqrt(dx * dx + dy * dy); }

// The four coordinate coefficients of an equation, a_j, b_j, a_i, b_i.
struct Coefficients {
  double aj = 0;
  double bj = 0;
  double ai = 0;
  double bi = 0;
  // With d > 0 this is false only when both points are fixed in the constrained mode;
  // BuildDistanceEquations then adds no row.
  bool AnyNonZero() const { return aj != 0 || bj != 0 || ai != 0 || bi != 0; }
  // The value of the equation for the stations' corrections plus l.
  double Residual(const Statie& i, const Statie& j, double l) const {
    // Example: with aj = 0.6, j.dx = 0.01, every other coefficient 0 and l = -0.002, the value is
    // 0.004.
    return aj * j.dx + bj * j.dy + ai * i.dx + bi * i.dy + l;
  }
};

// In the constrained mode a control point's coordinates are fixed.
void ZeroFixedPoints(const ModuleState& state, const Statie& i, const Statie& j, Coefficients& c) {
  // Only the value 1 of constrainedAdjustment selects the constrained mode. Zeroing the
  // coefficients keeps a control point's x and y out of the row, while a direction row keeps its
  // orientation term.
  if (state.constrainedAdjustment != 1) return;
  if (i.isControl == 1) c.ai = c.bi = 0;
  if (j.isControl == 1) c.aj = c.bj = 0;
}

Coefficients DirectionCoefficients(const ModuleState& state, const Statie& i, const Statie& j, double d) {
  const double rho = RadToGrad(1);
  // These are the partial derivatives of the bearing i->j in grads per metre, with rho converting
  // radians to grads. Example: i = (0, 0) and j = (0, 100) give aj = -63.662 * 100 / 10000 =
  // -0.6366, bj = 0, ai = 0.6366 and bi = 0.
  const double d2 = d * d;
  Coefficients c;
  c.aj = CheckedDiv(-rho * (j.y - i.y), d2);
  c.bj = CheckedDiv(rho * (j.x - i.x), d2);
  c.ai = -c.aj;
  c.bi = -c.bj;
  ZeroFixedPoints(state, i, j, c);
  return c;
}

Coefficients DistanceCoefficients(const ModuleState& state, const Statie& i, const Statie& j, double d) {
  Coefficients c;
  // The coefficients form the unit vector from i to j: j - i = (30, 40) with d = 50 gives aj =
  // 0.6, bj = 0.8, ai = -0.6 and bi = -0.8.
  c.aj = CheckedDiv(j.x - i.x, d);
  c.bj = CheckedDiv(j.y - i.y, d);
  c.ai = -c.aj;
  c.bi = -c.bj;
  ZeroFixedPoints(state, i, j, c);
  return c;
}

// "-cu <name>: pij=... lij=..." and the non-zero coefficients.
void WriteEquationLine(TextFile& report, std::string& line, const std::string& target, double p, double l,
                       const Coefficients& c, int32_t i, int32_t j) {
  line = "-cu ";
  line += target;
  line += ": pij=";
  AppendFixed(line, p, 3, 7);
  line += " lij=";
  AppendFixed(line, l, 3, 7);
  // Zero coefficients, such as those of fixed points, are left out of the line. The printed index
  // is the unknown's number, computed in 64 bits.
  auto coefficient = [&line](const char* label, int64_t index, double value) {
    if (value == 0) return;
    line += label;
    AppendInt(line, index);
    line += ")=";
    AppendFixed(line, value, 5, 7);
  };
  coefficient(" a(", 3LL * j, c.aj);
  coefficient(" b(", 3LL * j + 1, c.bj);
  coefficient(" a(", 3LL * i, c.ai);
  coefficient(" b(", 3LL * i + 1, c.bi);
  report.WriteLine(line);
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

void WriteTitle(TextFile& report, const char* title, size_t dashes) {
  report.EndLine();
  report.WriteLine(title);
  report.WriteLine(std::string(dashes, '-'));
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// This must run before the new equations are formed. It moves each station by the previous
// solution's dx and dy and corrects each observation by the residual that CheckCorrections stored
// in its link, then clears both, so a second call changes nothing.
void ApplyPreviousCorrections(ModuleState& state) {
  for (Statie& s : state.stations) {
    // A missing coordinate stays missing, and its correction is dropped.
    if (s.x != NO_VALUE) s.x += s.dx;
    if (s.y != NO_VALUE) s.y += s.dy;
    s.dx = 0;
    s.dy = 0;
  }
  const int32_t count = StationCount(state);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < count; ++j) {
      if (i == j) continue;
      Legaturi& link = state.links[i][j];
      if (link.direction != NO_VALUE) link.direction += link.directionCorrection;
      // A zero correction changes nothing (and must not divide by a zero sine).
      if (link.distance != NO_VALUE && link.distanceCorrection != 0) {
        // The residual belongs to the horizontal distance; dividing it by sin(zenith) turns it
        // into a change of the slope distance held in the link.
        link.distance += CheckedDiv(link.distanceCorrection, SinZenith(link));
      }
      link.directionCorrection = 0;
      link.distanceCorrection = 0;
    }
  }
}

void LoadCurrentCoordinates(ModuleState& state) {
  // <base>.PRO is the list WriteCoordinateLists rewrites at the end of each iteration. In the
  // constrained mode <base>.REP is read after it.
  LoadCoordinateList(state, MakeFileName(state.baseName, ".PRO"));
  if (state.constrainedAdjustment == 1) LoadCoordinateList(state, MakeFileName(state.baseName, ".REP"));
}

double DirectionFreeTerm(double z, double orientation) { return WrapHalfTurn(z - orientation); }

// Each station's orientation is the mean of the differences between the bearing from the
// provisional coordinates and the measured direction. One report line is written per sighting and
// one per station. The returned offset must be added to every reading by BuildDirectionEquations
// and CheckCorrections.
double OrientStations(ModuleState& state, TextFile& report) {
  WriteTitle(report, "COMPENSARILE ORIENTARILOR IN STATII", 35);
  double offset = 0;
  bool decided = false;
  const int32_t count = StationCount(state);
  std::string line;
  for (int32_t i = 0; i < count; ++i) {
    Statie& si = state.stations[i];
    CircularMeanGrad mean;
    for (int32_t j = 0; j < count; ++j) {
      if (j == i) continue;
      const Statie& sj = state.stations[j];
      const double r = state.links[i][j].direction;
      if (r == NO_VALUE || !HasPosition(si) || !HasPosition(sj)) continue;
      const double theta = BearingGrad(si, sj);
      // The offset is decided once for the whole network, by the first sighting reached whose two
      // points both have positions. If that reading lies within 5 grads of its bearing, 10 grads
      // are added to every reading: for example, theta = 102.30 and r = 100.00 give offset 10 and
      // z = NormalizeGrad(102.30 - 110.00).
      if (!decided) {
        offset = std::fabs(theta - r) < 5 ? 10 : 0;
        decided = true;
      }
      const double z = NormalizeGrad(theta - (offset + r));
      mean.Add(z);
      line = si.name;
      line += "->";
      line += sj.name;
      line += ":Dir.mas:";
      AppendFixed(line, NormalizeGrad(offset + r), 2, 7);
      line += " ung.co:";
      AppendFixed(line, theta, 2, 7);
      line += " Zi=";
      AppendFixed(line, z, 2, 7);
      report.WriteLine(line);
    }
    // The mean of the station's z values becomes the approximate orientation that the direction
    // rows and the check subtract.
    si.orientation = mean.Mean();
    line = "Z mediu statie ";
    line += si.name;
    line += ":";
    AppendFixed(line, si.orientation, 4, 7);
    report.WriteLine(line);
  }
  if (offset != 0) {
    report.EndLine();
    line = "Pentru a evita directiile orientate, am adaugat la dir. masurate ";
    AppendFixed(line, offset, 4, 5);
    line += " grade.";
    report.WriteLine(line);
  }
  return offset;
}

// The weight of a direction is 1/sigma^2 in grads^-2: the 2 mm centring error seen over d, plus
// 1.6e-7 for the reading. For d = 100 m the centring term is 0.001273 g, so p = 1 / (1.621e-6 +
// 1.6e-7), about 5.6e5.
double DirectionWeight(double d) {
  // 2 mm centring over the distance and 4 cc, in grads.
  const double centring = CheckedDiv(RadToGrad(1) * 0.002, d);
  return CheckedDiv(1.0, centring * centring + 1.6e-7);
}

// The weight is 1e6 / sigma^2; for d = 1000 m, sigma = 5.000003 and p is about 40000.
double DistanceWeight(double d) {
  // 5 mm + 3 mm/km, in metres.
  const double sigma = 5 + 0.003 * d / 1000;
  return CheckedDiv(1e6, sigma * sigma);
}

// One row is added per direction from a station that has a position and an orientation to a point
// that has a position, in station order and then point order. The -1 on 3i + 2 is the station's
// orientation unknown, so the row is added even when both points are fixed.
void BuildDirectionEquations(const ModuleState& state, double offset, TextFile& report, EquationStore& equations) {
  WriteTitle(report, "Ecuatii de directie:", 20);
  const int32_t count = StationCount(state);
  std::string line;
  for (int32_t i = 0; i < count; ++i) {
    const Statie& si = state.stations[i];
    // The station's line is written even when the station then has no rows, so every station
    // appears in the section.
    report.WriteLine("Statia " + si.name);
    if (!HasPosition(si) || si.orientation == NO_VALUE) continue;
    for (int32_t j = 0; j < count; ++j) {
      if (j == i) continue;
      const Statie& sj = state.stations[j];
      const double r = state.links[i][j].direction;
      if (r == NO_VALUE || !HasPosition(sj)) continue;
      const double theta = BearingGrad(si, sj);
      // The free term is the oriented reading's difference from the station's mean orientation,
      // wrapped by WrapHalfTurn.
      const double l = DirectionFreeTerm(NormalizeGrad(theta - (offset + r)), si.orientation);
      const double d = Distance(sj.x - si.x, sj.y - si.y);
      // Coincident points have no bearing, and their coefficients would divide by 0, so the
      // sighting is dropped.
      if (d == 0) continue;
      const Coefficients c = DirectionCoefficients(state, si, sj, d);
      const double p = DirectionWeight(d);
      WriteEquationLine(report, line, sj.name, p, l, c, i, j);
      equations.Add({{3 * i, c.ai}, {3 * i + 1, c.bi}, {3 * i + 2, -1.0}, {3 * j, c.aj}, {3 * j + 1, c.bj}}, l, p);
    }
  }
}

void BuildDistanceEquations(const ModuleState& state, TextFile& report, EquationStore& equations) {
  WriteTitle(report, "Ecuatii de distanta:", 20);
  const int32_t count = StationCount(state);
  std::string line;
  for (int32_t i = 0; i < count; ++i) {
    const Statie& si = state.stations[i];
    report.WriteLine("Statia " + si.name);
    if (!HasPosition(si)) continue;
    for (int32_t j = 0; j < count; ++j) {
      if (j == i) continue;
      const Statie& sj = state.stations[j];
      const Legaturi& link = state.links[i][j];
      if (link.distance == NO_VALUE || !HasPosition(sj)) continue;
      const double d = Distance(sj.x - si.x, sj.y - si.y);
      // The observed horizontal distance is s * sin(z).
      const double l = d - link.distance * SinZenith(link);
      if (d == 0) continue;
      const Coefficients c = DistanceCoefficients(state, si, sj, d);
      const double p = DistanceWeight(d);
      WriteEquationLine(report, line, sj.name, p, l, c, i, j);
      // With both ends fixed every coefficient is 0, so the line is reported but no row is added.
      if (c.AnyNonZero()) equations.Add({{3 * i, c.ai}, {3 * i + 1, c.bi}, {3 * j, c.aj}, {3 * j + 1, c.bj}}, l, p);
    }
  }
}

// Recomputes every residual from the solved dx and dy and stores it in the link for the next
// ApplyPreviousCorrections. For each sighting it reports how far the change of the adjusted
// bearing or distance differs from its residual. It returns true when both sums of those
// differences stay below 1 in absolute value.
bool CheckCorrections(ModuleState& state, double offset, TextFile& report) {
  WriteTitle(report, "VERIFICARE CORECTII (initial,compensare,final,diferenta)", 56);
  double sumO = 0;
  double sumD = 0;
  const int32_t count = StationCount(state);
  std::string line;
  for (int32_t i = 0; i < count; ++i) {
    const Statie& si = state.stations[i];
    report.WriteLine("Statia " + si.name);
    if (!HasPosition(si) || si.orientation == NO_VALUE) continue;
    for (int32_t j = 0; j < count; ++j) {
      if (j == i) continue;
      const Statie& sj = state.stations[j];
      Legaturi& link = state.links[i][j];
      if ((link.direction == NO_VALUE && link.distance == NO_VALUE) || !HasPosition(sj)) continue;
      report.WriteLine("-Statia " + sj.name);
      const double d = Distance(sj.x - si.x, sj.y - si.y);
      // Coincident points get their name line but no check.
      if (d == 0) continue;
      if (link.direction != NO_VALUE) {
        const double theta = BearingGrad(si, sj);
        const double l = DirectionFreeTerm(NormalizeGrad(theta - (offset + link.direction)), si.orientation);
        // v is the row's value A x + l at the solved x and y corrections; the orientation unknown
        // does not enter it.
        const double v = DirectionCoefficients(state, si, sj, d).Residual(si, sj, l);
        link.directionCorrection = v;
        const double thetaF = RadToGrad(Bearing((sj.x + sj.dx) - (si.x + si.dx), (sj.y + sj.dy) - (si.y + si.dy)));
        // A sighting due north has theta = 400 and may end just past 0.
        const double diff = WrapHalfTurn(thetaF - theta) - v;
        WriteCheckLine(report, line, "--orientare:", theta, v, thetaF, diff);
        sumO += diff;
      }
      if (link.distance != NO_VALUE) {
        const double sinZ = SinZenith(link);
        const double l = d - link.distance * sinZ;
        const double v = DistanceCoefficients(state, si, sj, d).Residual(si, sj, l);
        link.distanceCorrection = v;
        const double dF = Distance((sj.x + sj.dx) - (si.x + si.dx), (sj.y + sj.dy) - (si.y + si.dy));
        // The residual is multiplied by sin(zenith) before it is compared with the change dF - d.
        const double k = v * sinZ;
        const double diff = dF - d - k;
        WriteCheckLine(report, line, "--distanta:", d, k, dF, diff);
        sumD += diff;
      }
    }
  }
  // The sums are signed, so differences of opposite sign cancel each other.
  const bool success = std::fabs(sumO) < 1 && std::fabs(sumD) < 1;
  report.EndLine();
  report.WriteLine(success ? "COMPENSAREA A FOST FACUTA CU SUCCES !" : "SUNT ERORI LA COMPENSARE !");
  return success;
}

void WriteAdjustedCoordinates(const ModuleState& state, TextFile& report) {
  WriteTitle(report, "COORDONATE COMPENSATE SI ABATERI", 32);
  std::string line;
  for (const Statie& s : state.stations) {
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

namespace {

// The cofactor entries the error ellipses read: x and y of each sighting's two
// points. The free-network solution then forms only these.
std::vector<std::pair<int32_t, int32_t>> EllipseCofactorEntries(const ModuleState& state) {
  // Sixteen entries (4 x 4) are listed for each ordered pair i, j with a direction; a pair sighted
  // both ways is listed twice.
  std::vector<std::pair<int32_t, int32_t>> entries;
  const int32_t count = StationCount(state);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < count; ++j) {
      if (j == i || state.links[i][j].direction == NO_VALUE) continue;
      for (int32_t a : {3 * i, 3 * i + 1, 3 * j, 3 * j + 1}) {
        for (int32_t b : {3 * i, 3 * i + 1, 3 * j, 3 * j + 1}) entries.emplace_back(a, b);
      }
    }
  }
  return entries;
}

}  // namespace

// Each directed sighting gets the relative ellipse of its two points, in station order and then
// point order. The semi-axes are s0 times the square roots of the eigenvalues of the 2 x 2 block
// below.
void WriteErrorEllipses(const ModuleState& state, const LsqResult& solution, TextFile& report) {
  WriteTitle(report, "ELIPSELE ERORILOR PENTRU DIRECTII", 33);
  report.WriteLine("De_la  La  Semiaxa_mare  Semiaxa_mica  Orientarea_semiaxei_mari");
  // Without s0 the a priori unit weight 1 scales the axes.
  const double s0 = solution.s0Formed ? solution.s0 : 1.0;
  const Matrice& q = solution.cofactor;
  // Cofactor of two unknowns; a removed unknown contributes zeros.
  auto cof = [&](int32_t a, int32_t b) {
    // unknowns.column maps an unknown to its cofactor column, and is negative when the solution
    // removed that unknown.
    const int32_t ca = solution.unknowns.column[static_cast<size_t>(a)];
    const int32_t cb = solution.unknowns.column[static_cast<size_t>(b)];
    return ca >= 0 && cb >= 0 ? q(ca, cb) : 0.0;
  };
  const int32_t count = StationCount(state);
  std::string line;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < count; ++j) {
      if (j == i || state.links[i][j].direction == NO_VALUE) continue;
      const int32_t xi = 3 * i, yi = 3 * i + 1, xj = 3 * j, yj = 3 * j + 1;
      // The block of the coordinate difference j - i: Q_ii + Q_jj - Q_ij - Q_ji.
      const double qxx = cof(xi, xi) + cof(xj, xj) - cof(xi, xj) - cof(xj, xi);
      const double qyy = cof(yi, yi) + cof(yj, yj) - cof(yi, yj) - cof(yj, yi);
      const double qxy = cof(xi, yi) + cof(xj, yj) - cof(xi, yj) - cof(xj, yi);
      // These are the eigenvalues of [[qxx, qxy], [qxy, qyy]]. For qxx = 4, qyy = 1 and qxy = 0: w
      // = 3, lambda1 = 4 and lambda2 = 1, so the semi-axes are 2 s0 and s0.
      const double w = CheckedSqrt((qxx - qyy) * (qxx - qyy) + (2 * qxy) * (2 * qxy));
      const double lambda1 = (qxx + qyy + w) / 2;
      const double lambda2 = (qxx + qyy - w) / 2;
      // fabs keeps a slightly negative eigenvalue caused by rounding away from the square root.
      const double major = Checked(s0 * CheckedSqrt(std::fabs(lambda1)));
      const double minor = Checked(s0 * CheckedSqrt(std::fabs(lambda2)));
      // When qxx equals qyy, the direction is written as NO_VALUE.
      const double direction = qxx == qyy ? NO_VALUE : RadToGrad(Bearing(qxx - qyy, 2 * qxy) / 2);
      line = state.stations[i].name;
      line += ' ';
      line += state.stations[j].name;
      line += ' ';
      AppendFixed(line, major, 5, 5);
      line += "  ";
      AppendFixed(line, minor, 5, 5);
      line += "  ";
      AppendFixed(line, direction, 5, 5);
      report.WriteLine(line);
    }
  }
}

// Rewrites <base>.PRO with 5 decimals and <base>.TXT with 3, using x + dx, y + dy and the
// unchanged z. LoadCurrentCoordinates reads <base>.PRO back at the next iteration.
void WriteCoordinateLists(const ModuleState& state) {
  TextFile pro;
  TextFile txt;
  pro.OpenRewrite(MakeFileName(state.baseName, ".PRO"));
  txt.OpenRewrite(MakeFileName(state.baseName, ".TXT"));
  for (const Statie& s : state.stations) {
    pro.WriteLine(CoordinateLine(s.name, s.x + s.dx, s.y + s.dy, s.z, 5));
    txt.WriteLine(CoordinateLine(s.name, s.x + s.dx, s.y + s.dy, s.z, 3));
  }
  pro.Close();
  txt.Close();
}

// Finds the residual of the largest absolute value, with its sign kept, over the sightings that
// have that measurement. The first of equal values stays, and a kind that was never measured keeps
// the default of LargestCorrections.
LargestCorrections FindLargestCorrections(const ModuleState& state) {
  LargestCorrections largest;
  bool anyDirection = false;
  bool anyDistance = false;
  const int32_t count = StationCount(state);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < count; ++j) {
      if (i == j) continue;
      const Legaturi& link = state.links[i][j];
      if (link.direction != NO_VALUE &&
          (!anyDirection || std::fabs(link.directionCorrection) > std::fabs(largest.direction))) {
        largest.direction = link.directionCorrection;
        anyDirection = true;
      }
      if (link.distance != NO_VALUE &&
          (!anyDistance || std::fabs(link.distanceCorrection) > std::fabs(largest.distance))) {
        largest.distance = link.distanceCorrection;
        anyDistance = true;
      }
    }
  }
  return largest;
}

// The report is appended to, so <base>.RAP gathers every iteration. planeIterationCount is raised
// before any work, so a failed solution still counts as an iteration.
void Adjust2DIteration(ModuleState& state, Console& console, MessageBoxes& messages, Adjust2DTimings* timings) {
  const auto start = std::chrono::steady_clock::now();
  TextFile report;
  report.OpenAppend(MakeFileName(state.baseName, ".RAP"));
  ++state.planeIterationCount;
  report.EndLine();
  report.EndLine();
  report.WriteLine("===============");
  report.WriteLine("=  Iteratia 2D " + FormatInt(state.planeIterationCount) + " =");
  report.WriteLine("===============");

  ApplyPreviousCorrections(state);
  LoadCurrentCoordinates(state);

  const auto equationsStart = std::chrono::steady_clock::now();
  const double offset = OrientStations(state, report);
  WriteTitle(report, "MATRICEA ECUATIILOR DE DIRECTIE SI DISTANTA", 43);
  // There are three unknowns per station: x, y and the orientation.
  EquationStore equations(3 * StationCount(state));
  BuildDirectionEquations(state, offset, report, equations);
  BuildDistanceEquations(state, report, equations);
  if (timings != nullptr) timings->equations += Seconds(equationsStart);

  // datumDefect 3 covers the two shifts and the rotation that a free plane network lacks. The
  // cofactor is formed for the ellipses, limited to the entries they read.
  const LsqOptions options{.constrained = state.constrainedAdjustment == 1,
                           .datumDefect = 3,
                           .wantCofactor = true,
                           .cofactorEntries = EllipseCofactorEntries(state)};
  const auto solveStart = std::chrono::steady_clock::now();
  const LsqResult solution =
      RunSolutionStep({state.baseName, ".", ".IDX", "Abaterea standard a unitatii de pondere 2D: s0="}, equations,
                      options, report, console, timings != nullptr ? &timings->lsq : nullptr);
  // errorFlag is 1 after a failed solution and 0 otherwise.
  state.errorFlag = solution.solved ? 0 : 1;
  if (timings != nullptr) timings->solve += Seconds(solveStart);
  if (!solution.solved) {
    if (timings != nullptr) timings->total += Seconds(start);
    return;  // the report keeps what was written; no corrections
  }
  for (size_t s = 0; s < state.stations.size(); ++s) {
    // Only x and y are taken; the orientation corrections at 3s + 2 are not kept.
    state.stations[s].dx = solution.corrections[3 * s];
    state.stations[s].dy = solution.corrections[3 * s + 1];
  }

  const auto resultsStart = std::chrono::steady_clock::now();
  // The check must run before FindLargestCorrections, which reads the residuals it stores in the
  // links.
  CheckCorrections(state, offset, report);
  WriteAdjustedCoordinates(state, report);
  WriteErrorEllipses(state, solution, report);
  WriteCoordinateLists(state);
  if (timings != nullptr) timings->results += Seconds(resultsStart);

  const LargestCorrections largest = FindLargestCorrections(state);
  const std::string directionLabel = "Abaterea maxima (neinchiderea) pe orientari (g):";
  const std::string distanceLabel = "Abaterea maxima (neinchiderea) pe distante (m):";
  const std::string direction = FormatFixed(largest.direction, 5, 5);
  const std::string distance = FormatFixed(largest.distance, 5, 5);
  report.EndLine();
  report.WriteLine(directionLabel + " " + direction);
  report.WriteLine(distanceLabel + " " + distance);
  report.Close();
  if (timings != nullptr) timings->total += Seconds(start);
  // The message box gets each label and value with no blank between them, the two lines joined by
  // CR LF.
  messages.ShowMessage(directionLabel + direction + "\r\n" + distanceLabel + distance);
}

void Adjust2DIteration(ModuleState& state, Console& console, MessageBoxes& messages) {
  // With nullptr every timing update is skipped; with timings, each call adds its seconds to the
  // totals.
  Adjust2DIteration(state, console, messages, nullptr);
}

}  // namespace geo
