/*
 * Implements the height adjustment as a HeightModel whose methods share state. FormEquations fills
 * equations_ and observations_ and returns the rows to solve. TakeSolution keeps the corrections
 * in dz_ and fills check_. The writers, ApplyCorrections and MaxCorrection then read what those
 * two left. So FormEquations must precede TakeSolution, and TakeSolution must precede anything
 * that reads dz_ or check_. HeightPrecision turns s0 and the solution's cofactors into each
 * height's standard deviation. Adjust1DIteration runs one iteration through RunNextIteration and
 * stores that precision when it solves.
 */
#include "adjust1d/height_model.h"

#include <cmath>
#include <numeric>

#include "geodesy/height.h"
#include "geodesy/plane.h"
#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/report_text.h"

namespace geo {

namespace {

const char* const kLargestLabel = "Abaterea maxima (neinchiderea) pe cota (m):";

// The a priori standard deviation of a height difference over D metres, for
// the check's tolerance: 1 cm per km, the unit in which the relative weights
// 1/D^2 (km) are read.
double HeightSigma(double d) { return 0.01 * d / 1000; }

}  // namespace

// Relative weight 1/D² with D in km; 250 m gives 16.
double HeightWeight(double d) {
  const double km = d / 1000;
  return CheckedDiv(1, Checked(km * km));
}

// Walks each point's setups and their measurements, taking the instrument height from the setup.
// equations_ therefore ends up grouped by station in increasing order, which WriteEquations relies
// on. place is set for each measurement before it is tested.
EquationStore HeightModel::FormEquations(Network& network) {
  equations_.clear();
  equations_.reserve(network.Measurements().size());  // at most one a measurement
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    for (int32_t setup : network.SetupsOf(i)) {
      const double ih = network.SetupAt(setup).instrumentHeight;
      for (int32_t k : network.MeasurementsOf(setup)) {
        const Measurement& m = network.MeasurementAt(k);
        const int32_t j = m.point;
        const Statie& sj = network[j];
        if (j == i) continue;
        place.Measurement(m.line, i, j);
        bool usable = true;
        for (double v : {m.distance, si.x, si.y, si.z, sj.x, sj.y, sj.z, ih, m.targetHeight}) {
          usable = usable && v != NO_VALUE;
        }
        if (!usable) continue;
        const double d = HorizontalDistance(si, sj);
        if (d == 0) continue;
        // Fields in order: station, point, measurement, weight, free term, then coefficient -1 at
        // the station and +1 at the point.
        HeightEquation e{i,  j, k, HeightWeight(d),
                         HeightMisclosure(si.z, ih, sj.z, m.targetHeight, HeightDifference(m.distance, m.zenith)),
                         -1, 1};
        if (constrained_ && si.isControl == 1) e.a = 0;
        if (constrained_ && sj.isControl == 1) e.b = 0;
        equations_.push_back(e);
      }
    }
  }
  // The unknown of point s has the index s. A sighting between two fixed
  // points has its line but no equation.
  EquationStore store(network.Count());
  store.Reserve(equations_.size(), 2 * equations_.size());
  observations_.clear();
  observations_.reserve(equations_.size());
  for (const HeightEquation& e : equations_) {
    // A row keeps only its nonzero coefficients. observations_ grows only when a row is stored, so
    // its entries match the store's rows one to one, while equations_ also keeps the all-zero
    // ones.
    if (e.a != 0 && e.b != 0) {
      store.Add({{e.station, e.a}, {e.point, e.b}}, e.l, e.p);
    } else if (e.a != 0) {
      store.Add({{e.station, e.a}}, e.l, e.p);
    } else if (e.b != 0) {
      store.Add({{e.point, e.b}}, e.l, e.p);
    } else {
      continue;
    }
    const Measurement& m = network.MeasurementAt(e.measurement);
    observations_.push_back({e.station, e.point, ObservationKind::kHeightDifference,
                             HeightDifference(m.distance, m.zenith), m.line});
  }
  return store;
}

// pointOf maps unknown to point as the identity: with 4 points it is {0,1,2,3}.
LsqOptions HeightModel::SolutionOptions(const Network& network, bool /*listEntries*/) const {
  // A free height network can only shift as a whole. Unknown s is the
  // height of point s.
  std::vector<int32_t> pointOf(static_cast<size_t>(network.Count()));
  std::iota(pointOf.begin(), pointOf.end(), 0);
  return {.constrained = constrained_,
          .datumDefect = constrained_ ? 0 : 1,
          .wantCofactor = false,
          .cofactorEntries = {},
          .pointOf = std::move(pointOf)};
}

// dz_ is sized to the network and padded with 0 past the solution's end. check_ keeps one entry
// for each measurement that has a zenith and both heights. Entries lacking the rest stay
// unchecked, but they keep their place in the listing.
CheckVerdict HeightModel::TakeSolution(const Network& network, const LsqResult& solution) {
  dz_.assign(static_cast<size_t>(network.Count()), 0.0);
  for (int32_t s = 0; s < network.Count(); ++s) {
    if (static_cast<size_t>(s) < solution.corrections.size()) dz_[static_cast<size_t>(s)] = solution.corrections[static_cast<size_t>(s)];
  }
  // Every measurement against the corrected heights: the height difference
  // as measured plus its residual, against the corrected heights' (the
  // equations are linear in the heights: they agree but for rounding).
  check_.assign(static_cast<size_t>(network.Count()), {});
  CheckVerdict verdict;
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& si = network[i];
    const double dzi = dz_[static_cast<size_t>(i)];
    check_[static_cast<size_t>(i)].reserve(MeasurementsFrom(network, i));
    for (int32_t setup : network.SetupsOf(i)) {
      const double ih = network.SetupAt(setup).instrumentHeight;
      for (int32_t k : network.MeasurementsOf(setup)) {
        const Measurement& m = network.MeasurementAt(k);
        const int32_t j = m.point;
        const Statie& sj = network[j];
        if (j == i || m.zenith == NO_VALUE || si.z == NO_VALUE || sj.z == NO_VALUE) continue;
        place.Measurement(m.line, i, j);
        const double dzj = dz_[static_cast<size_t>(j)];
        CheckedHeight c;
        c.point = j;
        c.measurement = k;
        const bool complete = m.distance != NO_VALUE && ih != NO_VALUE && m.targetHeight != NO_VALUE;
        const double d = complete ? HorizontalDistance(si, sj) : 0;
        // The tolerance passed to verdict is 1 cm per km: at 500 m a difference is judged against
        // 0.005 m.
        if (complete && d != 0) {
          const double dh = HeightDifference(m.distance, m.zenith);
          const double l = HeightMisclosure(si.z, ih, sj.z, m.targetHeight, dh);
          // These are the same coefficients FormEquations gave, so v is the residual of that
          // equation.
          const double a = constrained_ && si.isControl == 1 ? 0 : -1;
          const double b = constrained_ && sj.isControl == 1 ? 0 : 1;
          const double v = Checked(a * dzi + b * dzj + l);
          c.checked = true;
          c.measured = Checked(dh + v);
          c.correction = dzi;
          c.computed = Checked((sj.z + m.targetHeight) - (si.z + ih) + (dzj - dzi));
          c.difference = Checked(c.measured - c.computed);
          verdict.Add(place, "diferenta de nivel", "m", 6, c.difference, HeightSigma(d));
        }
        check_[static_cast<size_t>(i)].push_back(c);
      }
    }
  }
  return verdict;
}

// dz_ enters z only here. x, y and the new z are all passed through AsListed with 5 decimals, the
// decimals of the .PRO line.
void HeightModel::ApplyCorrections(Network& network) const {
  for (int32_t s = 0; s < network.Count(); ++s) {
    Statie& p = network[s];
    p.x = AsListed(p.x, 5);
    p.y = AsListed(p.y, 5);
    p.z = AsListed(Checked(p.z + dz_[static_cast<size_t>(s)]), 5);
  }
}

void HeightModel::WriteEquations(const Network& network, TextFile& report) const {
  WriteHeading(report, "MATRICEA ECUATIILOR PENTRU CRESTERILE ALTIMETRICE");
  WriteHeading(report, "Ecuatii de crestere:");
  size_t e = 0;
  std::string line;
  for (int32_t i = 0; i < network.Count(); ++i) {
    report.Write("Statia ");
    report.WriteLine(network[i].name);
    // A single cursor walks equations_ station by station, so stations without equations print
    // only their name. Rows that have two zero coefficients are listed too.
    for (; e < equations_.size() && equations_[e].station == i; ++e) {
      const HeightEquation& q = equations_[e];
      EquationLine(line, network[q.point].name, q.p, q.l, {{" a(", q.station, q.a}, {" b(", q.point, q.b}});
      report.WriteLine(line);
    }
  }
}

void HeightModel::WriteCheck(const Network& network, TextFile& report) const {
  std::string line;
  WriteCheckSection(network, "VERIFICARE CORECTII", check_, report, [&](const CheckedHeight& c) {
    // Unchecked entries add no line of their own.
    if (!c.checked) return;
    line = "--crestere cota: masurat=";
    AppendFixed(line, c.measured, 4, 5);
    line += " crestere=";
    AppendFixed(line, c.correction, 4, 5);
    line += " compensat=";
    AppendFixed(line, c.computed, 4, 5);
    line += " diferenta=";
    AppendFixed(line, c.difference, 4, 5);
    report.WriteLine(line);
  });
}

void HeightModel::WriteResults(const Network& network, const LsqResult& /*solution*/, TextFile& report) const {
  WriteHeading(report, "COTE COMPENSATE SI ABATERI");
  std::string line;
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& s = network[i];
    line = s.name;
    line += ' ';
    AppendFixed(line, Checked(s.z + dz_[static_cast<size_t>(i)]), 7, 3);
    report.WriteLine(line);
  }
}

// x and y as loaded.
std::string HeightModel::WriteLists(const Network& network, const std::string& baseName, OutputFiles& files) const {
  // The digest covers only the .PRO lines (5 decimals); .1TXT repeats the same points with 3
  // decimals.
  TextFile pro;
  files.Rewrite(pro, MakeFileName(baseName, ".PRO"));
  TextFile heights;
  files.Rewrite(heights, MakeFileName(baseName, ".1TXT"));
  ListDigest digest;
  std::string line;
  for (int32_t i = 0; i < network.Count(); ++i) {
    const Statie& s = network[i];
    const double z = Checked(s.z + dz_[static_cast<size_t>(i)]);
    line = CoordinateLine(s.name, s.x, s.y, z, 5);
    digest.AddLine(line);
    pro.WriteLine(line);
    heights.WriteLine(CoordinateLine(s.name, s.x, s.y, z, 3));
  }
  heights.Close();
  pro.Close();
  return digest.Value();
}

std::string HeightModel::WriteClosing(const Network& network, TextFile& report) const {
  const std::string line = ConvergenceLine(network);
  report.EndLine();
  report.WriteLine(line);
  return line;
}

std::string HeightModel::ConvergenceLine(const Network& /*network*/) const {
  return kLargestLabel + FormatFixed(MaxCorrection(), 5, 5);
}

double HeightModel::MaxCorrection() const {
  LargestCorrection largest;
  for (double dz : dz_) largest.Add(dz);
  return largest.Value();
}

// Needs dz_ filled by TakeSolution; point must lie within the network.
double HeightModel::PointCorrection(int32_t point) const { return std::fabs(dz_[static_cast<size_t>(point)]); }

std::vector<Observation> HeightModel::EquationObservations() const { return observations_; }

// sz = s0 √|Q_ss|: with s0 = 1.2 and Q_ss = 0.0004 it is 0.024 m. A point stays NO_VALUE when s0
// was not formed or when it has no column in the solution.
HeightSummary HeightPrecision(const Network& network, const LsqResult& solution, const AdjustmentTests& tests) {
  HeightSummary h;
  h.present = true;
  h.sz.assign(static_cast<size_t>(network.Count()), NO_VALUE);
  if (!tests.s0Formed) return h;
  for (int32_t s = 0; s < network.Count(); ++s) {
    if (solution.unknowns.column[static_cast<size_t>(s)] < 0) continue;
    h.sz[static_cast<size_t>(s)] = Checked(tests.s0 * CheckedSqrt(std::fabs(Cofactor(solution, s, s))));
  }
  return h;
}

void HeightModel::WritePointPrecision(const Network& network, const LsqResult& solution,
                                      const AdjustmentTests& tests, TextFile& report, TextFile& file) const {
  report.WriteLine("Precizia cotelor (m, scalata cu s0):");
  report.WriteLine("Punct  cota  sz");
  file.WriteLine("point,z,sz");
  const HeightSummary precision = HeightPrecision(network, solution, tests);
  std::string line;
  for (int32_t s = 0; s < network.Count(); ++s) {
    // Points without a column are left out. A point whose sz is NO_VALUE gets its height but an
    // empty sz field.
    if (solution.unknowns.column[static_cast<size_t>(s)] < 0) continue;
    const Statie& st = network[s];
    const double z = Checked(st.z + dz_[static_cast<size_t>(s)]);
    line = st.name + " ";
    AppendFixed(line, z, 0, 5);
    std::string row = CsvText(st.name) + "," + CsvNumber(z, 5) + ",";
    const double sz = precision.sz[static_cast<size_t>(s)];
    if (sz != NO_VALUE) {
      line += ' ';
      AppendFixed(line, sz, 0, 5);
      row += CsvNumber(sz, 5);
    }
    report.WriteLine(line);
    file.WriteLine(row);
  }
}

// True as soon as any equation was formed, even when all of them join two control points and none
// was stored.
bool HeightModel::Observed() const { return !equations_.empty(); }

std::string HeightModel::UnknownName(const Network& network, int32_t unknown) const {
  return "cota punctului " + network[unknown].name;
}

const IterationKind& HeightIterationKind() {
  // Built once on first call and returned by reference afterwards.
  static const IterationKind kind{std::string(18, '='),
                                  "= 1D Iteratia ",
                                  " =",
                                  ".1",
                                  ".1IDX",
                                  "Abaterea standard a unitatii de pondere 1D: s0=",
                                  ".1OBS.csv",
                                  ".1PTS.csv",
                                  "Compensare 1D",
                                  "nicio diferenta de nivel nu poate fi formata: ea cere doua puncte cu coordonate "
                                  "si cote, distanta, unghiul zenital si inaltimile instrumentului si semnalului.",
                                  "cotelor",
                                  false};
  return kind;
}

HeightIteration Adjust1DIteration(ModuleState& state, Console& console) {
  HeightIteration it;
  it.model = HeightModel(HeightConstrained(state));
  it.result = RunNextIteration(state, state.heightIterationCount, state.heightCorrection, HeightIterationKind(),
                               it.model, console, nullptr);
  // The precision is replaced only after a successful solve; otherwise state.heights keeps its
  // earlier value.
  if (it.result.solved) state.heights = HeightPrecision(state.network, it.result.solution, it.result.tests);
  return it;
}

}  // namespace geo
