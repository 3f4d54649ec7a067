/*
 * Computes the statistics of a solved adjustment and writes them out. TestAdjustment derives each
 * equation's redundancy number from its kept row and the solution's cofactors, then w (or tau) and
 * the MDB, flags blunders and uncontrolled observations, and keeps the ten largest |w|. The global
 * test bounds s0 with chi-squared quantiles. WriteTests, WriteObservationFile, TestsSummaryLine
 * and SummarizeTests then render that one AdjustmentTests for the report, the CSV file, the
 * message box and the side pages. KindText, FlagText and the cc/mm scaling are shared by all of
 * them.
 */
#include "adjustment/statistics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numeric/angles.h"
#include "numeric/distributions.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/report_text.h"

namespace geo {

namespace {

// A redundancy number below this is 0 to rounding.
constexpr double kZeroRedundancy = 1e-8;

// The kept columns of equation r and their coefficients, into row (reused
// from one equation to the next); of a column set twice the later value
// counts, as in the design matrix.
void KeptRow(const EquationStore& eq, const LsqResult& solution, int32_t r,
             std::vector<std::pair<int32_t, double>>& row) {
  // Cleared first because the caller reuses one vector for every equation.
  row.clear();
  for (size_t e = eq.RowBegin(r); e < eq.RowEnd(r); ++e) {
    const int32_t unknown = eq.Columns()[e];
    // A negative column marks an unknown the solution removed, so its coefficient takes no part in
    // the cofactor sum.
    if (solution.unknowns.column[static_cast<size_t>(unknown)] < 0) continue;
    // The linear search keeps first-seen column order, and a repeated column overwrites its value:
    // entries 3:0.5 then 3:0.7 leave 3:0.7 once.
    auto same = std::find_if(row.begin(), row.end(), [&](const auto& t) { return t.first == unknown; });
    if (same != row.end()) {
      same->second = eq.Values()[e];
    } else {
      row.emplace_back(unknown, eq.Values()[e]);
    }
  }
}

// a Q a^T of one equation's kept row, summed over a and then b in the
// row's order. The sparse cofactor is symmetric by construction (one entry
// serves both orders), so each pair is looked up once; the dense one is
// read as it is.
double RowCofactor(const LsqResult& solution, const std::vector<std::pair<int32_t, double>>& row,
                   std::vector<double>& q) {
  const size_t n = row.size();
  q.resize(n * n);
  // A cofactor with no dense rows is read as the sparse form. Only the upper triangle is then
  // looked up and mirrored, halving the Cofactor calls.
  const bool symmetric = solution.cofactor.rows == 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = symmetric ? i : 0; j < n; ++j) {
      q[i * n + j] = Cofactor(solution, row[i].first, row[j].first);
      if (symmetric) q[j * n + i] = q[i * n + j];
    }
  }
  // Example: a row (1, -1) with q11 = q22 = 2 and q12 = 1 gives aQa = 2 + 2 - 1 - 1 = 2.
  double aQa = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) aQa += row[i].second * row[j].second * q[i * n + j];
  }
  return aQa;
}

// The indices of the (at most) ten tested observations of largest |w|,
// largest first; |w| to a millionth, so that values equal but for rounding
// keep the equations' order.
std::vector<size_t> LargestW(const std::vector<ObservationTest>& tests) {
  constexpr size_t kMost = 10;
  std::vector<std::pair<double, size_t>> top;  // key, index; key descending, index ascending
  top.reserve(kMost + 1);
  for (size_t k = 0; k < tests.size(); ++k) {
    if (!tests[k].tested) continue;
    // Rounding to a millionth gives whole-number keys, so |w| of 2.0000001 and 2.0000004 both key
    // 2000000 and compare equal.
    const double key = std::round(std::fabs(tests[k].w) * 1e6);
    // Once ten are held, a key not larger than the smallest kept one cannot enter; an equal key
    // loses because its index is later.
    if (top.size() == kMost && !(key > top.back().first)) continue;
    // After every entry of a key not below this one: a later index loses ties.
    auto at = std::find_if(top.begin(), top.end(), [&](const auto& t) { return key > t.first; });
    top.insert(at, {key, k});
    // An insertion can make eleven entries, so the smallest is dropped; reserve allows for that
    // one extra.
    if (top.size() > kMost) top.pop_back();
  }
  std::vector<size_t> largest;
  for (const auto& t : top) largest.push_back(t.second);
  return largest;
}

// The observation's unit in the report and the files: cc for directions, mm
// for lengths.
double SmallUnits(ObservationKind kind) { return kind == ObservationKind::kDirection ? 1e4 : 1e3; }

const char* FlagText(ObservationFlag flag) {
  switch (flag) {
    case ObservationFlag::kBlunder:
      return "eroare grosolana posibila";
    case ObservationFlag::kUncontrolled:
      return "necontrolata";
    case ObservationFlag::kNone:
      break;
  }
  return "";
}

// One report line per observation: the names, the kind, v in cc or mm and r. Only when the
// observation is tested does it add w (tau without an a priori unit weight) and the MDB, followed
// by any flag.
std::string ObservationLine(const AdjustmentTests& t, const Network& network, size_t k) {
  const Observation& o = t.observations[k];
  const ObservationTest& s = t.tests[k];
  const double unit = SmallUnits(o.kind);
  std::string line = network[o.from].name;
  line += "  ";
  line += network[o.to].name;
  line += "  ";
  line += KindText(o.kind);
  line += "  v=";
  // Direction residuals are in grads, so times 1e4 gives cc; lengths in m times 1e3 give mm, so v
  // = 0.0021 m is written as 2.10.
  AppendFixed(line, s.residual * unit, 9, 2);
  line += "  r=";
  AppendFixed(line, s.redundancy, 5, 3);
  if (s.tested) {
    line += t.apriori ? "  w=" : "  tau=";
    AppendFixed(line, s.w, 7, 2);
    line += "  MDB=";
    AppendFixed(line, s.mdb * unit, 8, 2);
  }
  if (s.flag != ObservationFlag::kNone) {
    line += "  ";
    line += FlagText(s.flag);
  }
  return line;
}

}  // namespace

const char* KindText(ObservationKind kind) {
  switch (kind) {
    case ObservationKind::kDirection:
      return "dir";
    case ObservationKind::kDistance:
      return "dist";
    case ObservationKind::kHeightDifference:
      return "dh";
  }
  return "";
}

std::string AdjustmentTests::Verdict() const {
  // Only the a priori (plane) test with an interval has a verdict; heights, or f < 1, give an
  // empty string.
  if (!apriori || !interval) return std::string();
  return accepted ? "ACCEPTAT" : "RESPINS";
}

// Unknown indices are mapped to the solution's columns; if either unknown was removed, 0 is
// returned without reading the cofactor.
double Cofactor(const LsqResult& solution, int32_t a, int32_t b) {
  const int32_t ca = solution.unknowns.column[static_cast<size_t>(a)];
  const int32_t cb = solution.unknowns.column[static_cast<size_t>(b)];
  return ca >= 0 && cb >= 0 ? solution.CofactorAt(ca, cb) : 0.0;
}

// W = sqrt((qxx - qyy)^2 + (2 qxy)^2), the eigenvalues (qxx + qyy +- W) / 2
// give the semi-axes s0 sqrt(|lambda|), the major axis lies at half the
// bearing of (qxx - qyy, 2 qxy).
Ellipse ErrorEllipse(double qxx, double qyy, double qxy, double s0) {
  // Example: qxx = 4, qyy = 1, qxy = 0 gives w = 3 and eigenvalues 4 and 1, so the semi-axes are 2
  // s0 and s0.
  const double w = CheckedSqrt((qxx - qyy) * (qxx - qyy) + (2 * qxy) * (2 * qxy));
  const double lambda1 = (qxx + qyy + w) / 2;
  const double lambda2 = (qxx + qyy - w) / 2;
  Ellipse e;
  // fabs keeps a slightly negative eigenvalue usable by the square root.
  e.major = Checked(s0 * CheckedSqrt(std::fabs(lambda1)));
  e.minor = Checked(s0 * CheckedSqrt(std::fabs(lambda2)));
  // Equal qxx and qyy give no bearing (NO_VALUE), whatever qxy is.
  e.bearing = qxx == qyy ? NO_VALUE : RadToGrad(Bearing(qxx - qyy, 2 * qxy) / 2);
  return e;
}

// The chi-squared 95% quantile for 2 degrees of freedom is about 5.99, so the factor is about
// 2.45.
double Ellipse95Factor() { return std::sqrt(ChiSquaredQuantile(2, 0.95)); }

AdjustmentTests TestAdjustment(const EquationStore& equations, std::vector<Observation> observations,
                               const LsqResult& solution, bool apriori, WorkPlace* place) {
  AdjustmentTests t;
  t.apriori = apriori;
  t.f = solution.redundancy;
  t.s0Formed = solution.s0Formed;
  t.s0 = solution.s0;
  t.observations = std::move(observations);
  const double f = t.f;
  // The interval needs at least one degree of freedom and a formed s0; otherwise interval stays
  // false and both bounds stay 0.
  if (t.f >= 1 && t.s0Formed) {
    const double lo = ChiSquaredQuantile(f, kGlobalAlpha / 2);
    const double hi = ChiSquaredQuantile(f, 1 - kGlobalAlpha / 2);
    t.interval = true;
    if (apriori) {
      // vT P v = s0^2 f within [lo, hi].
      t.lower = std::sqrt(lo / f);
      t.upper = std::sqrt(hi / f);
      // accepted is set only on the a priori branch; with relative weights it stays false.
      t.accepted = t.s0 >= t.lower && t.s0 <= t.upper;
    } else {
      // This is sigma0's confidence interval, s0 sqrt(f/hi) to s0 sqrt(f/lo), so the larger
      // quantile gives the lower bound.
      t.lower = t.s0 * std::sqrt(f / hi);
      t.upper = t.s0 * std::sqrt(f / lo);
    }
  }
  // z is the two-sided 0.1% normal value (about 3.29); adding the 80% quantile (about 0.84) gives
  // delta0 of about 4.13, the bias found with that power.
  const double z = NormalQuantile(1 - kOutlierAlpha / 2);
  t.delta0 = z + NormalQuantile(kPower);
  // Without an a priori unit weight, the scale is s0.
  const double scale = apriori ? 1.0 : t.s0;
  if (apriori) {
    t.outlierTest = true;
    t.critical = z;
  } else if (t.f > 1 && t.s0Formed && t.s0 > 0) {
    t.outlierTest = true;
    t.critical = TauCritical(f, kOutlierAlpha);
  }

  const int32_t m = equations.Count();
  t.tests.resize(static_cast<size_t>(m));
  std::vector<std::pair<int32_t, double>> row;
  std::vector<double> q;
  for (int32_t r = 0; r < m; ++r) {
    ObservationTest& s = t.tests[static_cast<size_t>(r)];
    if (place != nullptr) {
      const Observation& o = t.observations[static_cast<size_t>(r)];
      place->Measurement(o.line, o.from, o.to);
    }
    const double p = equations.Weights()[static_cast<size_t>(r)];
    s.residual = solution.residuals[static_cast<size_t>(r)];
    KeptRow(equations, solution, r, row);
    const double aQa = RowCofactor(solution, row, q);
    // Example: p = 4 and aQa = 0.2 give r = 1 - 0.8 = 0.2.
    s.redundancy = 1 - p * aQa;
    // A redundancy of 1e-8 or less, or a zero scale (s0 = 0 without a priori weights), leaves the
    // observation untested, with w and MDB at 0.
    s.tested = s.redundancy > kZeroRedundancy && scale > 0;
    if (s.tested) {
      const double qvv = s.redundancy / p;  // 1/p - a Q a^T
      // Example with scale 1: v = 0.003, p = 1e4 and r = 0.25 give qvv = 2.5e-5, sqrt 0.005, so w
      // = 0.6.
      s.w = CheckedDiv(s.residual, scale * std::sqrt(qvv));
      // MDB = scale delta0 / sqrt(p r), in the equation's units; the report and the files rescale
      // it to cc or mm.
      s.mdb = CheckedDiv(scale * t.delta0, std::sqrt(p) * std::sqrt(s.redundancy));
    }
    // The blunder flag takes precedence; an observation left untested because r is near 0 is below
    // kUncontrolled and so is flagged uncontrolled.
    if (s.tested && t.outlierTest && std::fabs(s.w) > t.critical) {
      s.flag = ObservationFlag::kBlunder;
    } else if (s.redundancy < kUncontrolled) {
      s.flag = ObservationFlag::kUncontrolled;
    }
    // Indices are pushed as r rises, so flagged stays in equation order.
    if (s.flag != ObservationFlag::kNone) t.flagged.push_back(static_cast<size_t>(r));
  }
  t.largest = LargestW(t.tests);
  return t;
}

namespace {

// "s0=<s0> f=<f><label><lower> - <upper>"
void AppendInterval(std::string& line, const AdjustmentTests& t, const char* label) {
  line += "s0=";
  AppendFixed(line, t.s0, 0, 5);
  line += " f=";
  AppendInt(line, t.f);
  line += label;
  AppendFixed(line, t.lower, 0, 5);
  line += " - ";
  AppendFixed(line, t.upper, 0, 5);
}

}  // namespace

// The a priori branch writes the chi-squared test with its verdict and reason and names w. The
// other branch writes the a posteriori s0 with its confidence interval and names tau. Both share
// the outlier, MDB and flagged-observation lines.
void WriteTests(const AdjustmentTests& t, const Network& network, TextFile& report) {
  WriteHeading(report, "TESTE STATISTICE");
  std::string line;
  if (t.apriori) {
    if (!t.interval) {
      line = "Test global imposibil (f = ";
      AppendInt(line, t.f);
      line += ")";
    } else {
      line = "Test global (chi patrat, 5%): ";
      AppendInterval(line, t, " interval pentru s0: ");
      line += "  ";
      line += t.Verdict();
      const std::string reason = VerdictReason(t);
      if (!reason.empty()) line += " (" + reason + ")";
    }
    report.WriteLine(line);
    line = "Test pe observatii (Baarda, alfa 0.1%): |w| critic=";
  } else {
    if (!t.interval) {
      line = "Abaterea standard a posteriori: fara interval (f = ";
      AppendInt(line, t.f);
      line += ")";
    } else {
      line = "Abaterea standard a posteriori: ";
      AppendInterval(line, t, " interval de incredere 95%: ");
    }
    report.WriteLine(line);
    line = "Test pe observatii (Pope, tau, alfa 0.1%): |tau| critic=";
  }
  if (t.outlierTest) {
    AppendFixed(line, t.critical, 0, 3);
  } else {
    // With no critical value the line says so, though delta0 is still written.
    line += "fara test (f prea mic)";
  }
  line += "; MDB pentru puterea 80%: delta0=";
  AppendFixed(line, t.delta0, 0, 3);
  report.WriteLine(line);
  report.WriteLine("(v si MDB in cc pentru directii, in mm pentru distante si diferente de nivel)");
  line = "Observatii semnalate: ";
  AppendInt(line, static_cast<int64_t>(t.flagged.size()));
  report.WriteLine(line);
  for (size_t k : t.flagged) report.WriteLine(ObservationLine(t, network, k));
  if (!t.largest.empty()) {
    report.WriteLine(t.apriori ? "Cele mai mari |w|:" : "Cele mai mari |tau|:");
    for (size_t k : t.largest) report.WriteLine(ObservationLine(t, network, k));
  }
}

// Width 0 leaves the number unpadded, as a comma-separated field needs.
void AppendCsvNumber(std::string& line, double value, int decimals) { AppendFixed(line, value, 0, decimals); }

std::string CsvNumber(double value, int decimals) {
  std::string text;
  AppendCsvNumber(text, value, decimals);
  return text;
}

std::string CsvText(const std::string& text) {
  // Text with no comma, quote or line end passes unchanged; otherwise it is quoted and each quote
  // doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// One row per test, in equation order. observed and computed stay in the equation's units, while
// the residual and MDB are in cc or mm.
void WriteObservationFile(const AdjustmentTests& t, const Network& network, TextFile& file) {
  file.WriteLine("from,to,kind,observed,computed,residual,redundancy,w,mdb,flag,line");
  std::string line;
  for (size_t k = 0; k < t.tests.size(); ++k) {
    const Observation& o = t.observations[k];
    const ObservationTest& s = t.tests[k];
    const int angular = o.kind == ObservationKind::kDirection ? 6 : 5;  // 0.01 cc, 0.01 mm
    line = CsvText(network[o.from].name);
    line += ',';
    line += CsvText(network[o.to].name);
    line += ',';
    line += KindText(o.kind);
    line += ',';
    AppendCsvNumber(line, o.observed, angular);
    line += ',';
    AppendCsvNumber(line, o.observed + s.residual, angular);
    line += ',';
    AppendCsvNumber(line, s.residual * SmallUnits(o.kind), 2);
    line += ',';
    AppendCsvNumber(line, s.redundancy, 3);
    line += ',';
    // Untested observations leave w and mdb empty but keep their commas, so every row has the
    // header's eleven columns.
    if (s.tested) AppendCsvNumber(line, s.w, 2);
    line += ',';
    if (s.tested) AppendCsvNumber(line, s.mdb * SmallUnits(o.kind), 2);
    line += ',';
    if (s.flag == ObservationFlag::kBlunder) line += "blunder?";
    if (s.flag == ObservationFlag::kUncontrolled) line += "uncontrolled";
    line += ',';
    AppendInt(line, o.line);
    file.WriteLine(line);
  }
}

std::string TestsSummaryLine(const AdjustmentTests& t) {
  std::string line;
  if (t.apriori) {
    // The a priori test gives its verdict, or says it was impossible when f < 1; heights show s0
    // instead.
    line = t.interval ? "Test global: " + t.Verdict() : std::string("Test global imposibil");
  } else {
    line = "s0 a posteriori: ";
    AppendFixed(line, t.s0, 0, 5);
  }
  line += "; observatii semnalate: ";
  AppendInt(line, static_cast<int64_t>(t.flagged.size()));
  return line;
}

std::string VerdictReason(const AdjustmentTests& t) {
  if (!t.apriori || !t.interval || t.accepted) return std::string();
  // A rejection below the interval and one above it get different advice; only a rejected a priori
  // test has a reason.
  if (t.s0 < t.lower) return "s0 sub interval: abaterile standard a priori sunt prea pesimiste, nu o eroare a datelor";
  return "s0 peste interval: observatiile se abat mai mult decat permite precizia a priori, cautati erorile grosolane";
}

PlaneTestSummary SummarizeTests(const AdjustmentTests& t, const Network& network) {
  PlaneTestSummary s;
  s.f = t.f;
  s.interval = t.interval;
  s.lower = t.lower;
  s.upper = t.upper;
  s.reason = VerdictReason(t);
  s.outlierTest = t.outlierTest;
  s.critical = t.critical;
  s.delta0 = t.delta0;
  // standardized gathers w of tested observations only, in equation order.
  for (const ObservationTest& test : t.tests) {
    if (test.tested) s.standardized.push_back(test.w);
  }
  // Each row repeats the report line's values, with v and MDB already in cc or mm.
  const auto row = [&](size_t k) {
    const Observation& o = t.observations[k];
    const ObservationTest& test = t.tests[k];
    const double unit = SmallUnits(o.kind);
    return TestedObservation{network[o.from].name, network[o.to].name, KindText(o.kind), test.residual * unit,
                             test.redundancy, test.tested, test.w, test.mdb * unit, FlagText(test.flag), o.line};
  };
  for (size_t k : t.flagged) s.flagged.push_back(row(k));
  for (size_t k : t.largest) s.largest.push_back(row(k));
  return s;
}

}  // namespace geo
