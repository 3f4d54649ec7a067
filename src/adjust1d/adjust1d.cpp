/*
 * Runs one iteration of a height-network adjustment over the ModuleState's station table and its
 * n×n matrix of links, writing each step to the .RAP report. Adjust1DIteration first folds the
 * previous iteration's corrections into the data: each station's dz goes into its z, and each
 * link's heightDiffCorrection goes into its distance and zenith. It then reloads the coordinate
 * lists, builds one height-difference equation per usable ordered pair of stations, and solves
 * them with RunSolutionStep. The solution is stored as dz and every measured difference is checked
 * against the corrected heights. The z + dz heights are written to .PRO and .1TXT, and the largest
 * correction is reported and shown. Because dz and heightDiffCorrection carry over between calls,
 * each iteration must consume them before anything else.
 */
#include "adjust1d/adjust1d.h"

#include <cmath>
#include <string>

#include "adjust1d/height_steps.h"
#include "adjustment/solution_step.h"
#include "network/readers.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"

namespace geo {

namespace {

// Stations are indexed 0..lastStationIndex, so the count is one more; a lastStationIndex of -1
// gives 0 and every loop below is skipped.
int32_t StationCount(const ModuleState& state) { return state.lastStationIndex + 1; }

// Horizontal distance between two stations from their coordinates.
double PlaneDistance(const Statie& a, const Statie& b) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  return CheckedSqrt(Checked(dx * dx + dy * dy));
}

// H(j) - H(i) - s cos(zenith): the target's height is the sighting's own.
double HeightFreeTerm(const Statie& si, const Statie& sj, const Legaturi& link) {
  double hj = sj.z + link.targetHeight;
  double hi = si.z + si.instrumentHeight;
  return Checked(hj - hi - link.distance * std::cos(GradToRad(link.zenith)));
}

// Once ok is false it stays false, so a run of calls tells whether every value differs from
// NO_VALUE.
void Known(bool& ok, double v) { ok = ok && v != NO_VALUE; }

}  // namespace

// Keeps the horizontal part s sin z, adds the residual v to the vertical part s cos z, then
// rebuilds the slope distance and zenith. For s=100, zenith 100 grads and v=0.05, hd=100 and
// dh=0.05, which gives a distance of about 100.0000125 and a zenith of about 99.968 grads.
void FoldHeightResidual(Legaturi& link) {
  double v = link.heightDiffCorrection;
  link.heightDiffCorrection = 0;
  // The residual is cleared before any early return, so one that cannot be folded for lack of a
  // zenith or distance still never reaches a later iteration.
  if (v == 0 || link.zenith == NO_VALUE || link.distance == NO_VALUE) return;
  double zr = GradToRad(link.zenith);
  double hd = link.distance * std::sin(zr);
  double dh = Checked(link.distance * std::cos(zr) + v);
  link.distance = CheckedSqrt(Checked(hd * hd + dh * dh));
  double zenith = RadToGrad(std::atan2(hd, dh));
  // hd is negative for zeniths between 200 and 400 grads, so atan2 returns a negative angle there.
  if (zenith < 0) zenith += 400;  // a face-two sighting stays in one turn
  link.zenith = zenith;
}

// Must run before the equations are built, so that the free terms use last iteration's result.
// Only heights that exist take their dz; every dz is then zeroed, so it is never added twice.
void ApplyPreviousHeightCorrections(ModuleState& state) {
  int32_t n = StationCount(state);
  for (int32_t s = 0; s < n; ++s) {
    Statie& st = state.stations[s];
    if (st.z != NO_VALUE) st.z = Checked(st.z + st.dz);
    st.dz = 0;
  }
  // Both directions of a pair are separate links, and each is folded on its own.
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (i != j) FoldHeightResidual(state.links[i][j]);
    }
  }
}

// The weight is 1/D² with D in km: 500 m gives 4, and 2 km gives 0.25. Callers skip D = 0.
double HeightWeight(double d) {
  double km = d / 1000;
  return CheckedDiv(1, Checked(km * km));
}

// Unknown s is the height of station s. Each ordered pair gives its own equation, so i→j and j→i
// both count when both links carry data. A coefficient is -1 at the station and +1 at the target.
// In a constrained run a control point's coefficient is 0, which keeps its height fixed.
EquationStore BuildHeightEquations(const ModuleState& state, bool constrained, TextFile& report) {
  int32_t n = StationCount(state);
  report.EndLine();
  report.WriteLine("MATRICEA ECUATIILOR PENTRU CRESTERILE ALTIMETRICE");
  report.WriteLine(std::string(49, '-'));
  EquationStore equations(n);
  report.EndLine();
  report.WriteLine("Ecuatii de crestere:");
  report.WriteLine(std::string(20, '-'));
  std::string line;
  for (int32_t i = 0; i < n; ++i) {
    const Statie& si = state.stations[i];
    report.WriteLine("Statia " + si.name);
    for (int32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const Statie& sj = state.stations[j];
      const Legaturi& link = state.links[i][j];
      bool usable = true;
      // A pair is used only when its distance, both stations' coordinates and heights, and both
      // the instrument and target heights are known.
      for (double v : {link.distance, si.x, si.y, si.z, sj.x, sj.y, sj.z, si.instrumentHeight, link.targetHeight}) {
        Known(usable, v);
      }
      if (!usable) continue;
      double d = PlaneDistance(si, sj);
      // Coincident stations would give a zero distance and so a division by zero in the weight.
      if (d == 0) continue;
      double l = HeightFreeTerm(si, sj, link);
      double a = -1;
      double b = 1;
      double p = HeightWeight(d);
      if (constrained && si.isControl == 1) a = 0;
      if (constrained && sj.isControl == 1) b = 0;
      line = "-cu ";
      line += sj.name;
      line += ": pij=";
      AppendFixed(line, p, 3, 7);
      line += " lij=";
      AppendFixed(line, l, 3, 7);
      // The report names only nonzero coefficients, by station index.
      if (a != 0) {
        line += " a(";
        AppendInt(line, i);
        line += ")=";
        AppendFixed(line, a, 5, 7);
      }
      if (b != 0) {
        line += " b(";
        AppendInt(line, j);
        line += ")=";
        AppendFixed(line, b, 5, 7);
      }
      report.WriteLine(line);
      // Zero coefficients are left out of the row. A pair between two control points is reported
      // but adds no equation.
      if (a != 0 && b != 0) {
        equations.Add({{i, a}, {j, b}}, l, p);
      } else if (a != 0) {
        equations.Add({{i, a}}, l, p);
      } else if (b != 0) {
        equations.Add({{j, b}}, l, p);
      }
    }
  }
  return equations;
}

// Corrections are indexed by station; a station past the end of the solution gets 0.
void SetHeightCorrections(ModuleState& state, const std::vector<double>& corrections) {
  int32_t n = StationCount(state);
  for (int32_t s = 0; s < n; ++s) {
    state.stations[s].dz = static_cast<size_t>(s) < corrections.size() ? corrections[s] : 0;
  }
}

// Recomputes each residual v = a dzi + b dzj + l and stores it in heightDiffCorrection, which the
// next iteration folds in. It then compares measured (s cos z + v) with the difference of the
// corrected heights. With a = -1 and b = 1 the two agree algebraically, so the differences are
// rounding. Returns their signed sum.
double CheckHeightCorrections(ModuleState& state, bool constrained, TextFile& report) {
  int32_t n = StationCount(state);
  report.EndLine();
  report.WriteLine("VERIFICARE CORECTII");
  report.WriteLine(std::string(19, '-'));
  double sum = 0;
  std::string line;
  for (int32_t i = 0; i < n; ++i) {
    const Statie& si = state.stations[i];
    report.WriteLine("Statia " + si.name);
    for (int32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const Statie& sj = state.stations[j];
      Legaturi& link = state.links[i][j];
      // The station's heading line is written before the distance and instrument/target heights
      // are checked. A pair lacking those shows a heading with no check line.
      if (link.zenith == NO_VALUE || si.z == NO_VALUE || sj.z == NO_VALUE) continue;
      report.WriteLine("-Statia " + sj.name);
      if (link.distance == NO_VALUE || si.instrumentHeight == NO_VALUE || link.targetHeight == NO_VALUE) continue;
      double d = PlaneDistance(si, sj);
      if (d == 0) continue;
      double l = HeightFreeTerm(si, sj, link);
      double a = -1;
      double b = 1;
      if (constrained && si.isControl == 1) a = 0;
      if (constrained && sj.isControl == 1) b = 0;
      double v = Checked(a * si.dz + b * sj.dz + l);
      link.heightDiffCorrection = v;
      double measured = Checked(link.distance * std::cos(GradToRad(link.zenith)) + v);
      double computed = Checked((sj.z + link.targetHeight) - (si.z + si.instrumentHeight) + (sj.dz - si.dz));
      double difference = Checked(measured - computed);
      line = "--crestere cota: masurat=";
      AppendFixed(line, measured, 4, 5);
      line += " crestere=";
      AppendFixed(line, si.dz, 4, 5);
      line += " compensat=";
      AppendFixed(line, computed, 4, 5);
      line += " diferenta=";
      AppendFixed(line, difference, 4, 5);
      report.WriteLine(line);
      sum = Checked(sum + difference);
    }
  }
  return sum;
}

// Returns the signed dz of largest magnitude. The found flag makes the first station replace the
// placeholder, which is returned only when there are no stations.
double LargestHeightCorrection(const ModuleState& state) {
  double largest = -100000.0;
  bool found = false;
  int32_t n = StationCount(state);
  for (int32_t s = 0; s < n; ++s) {
    double dz = state.stations[s].dz;
    if (!found || std::fabs(dz) > std::fabs(largest)) {
      largest = dz;
      found = true;
    }
  }
  return largest;
}

// Writes z + dz without changing z; the fold into z happens at the start of the next iteration.
void WriteHeightList(const ModuleState& state, TextFile& file, int decimals) {
  int32_t n = StationCount(state);
  for (int32_t s = 0; s < n; ++s) {
    const Statie& st = state.stations[s];
    file.WriteLine(CoordinateLine(st.name, st.x, st.y, Checked(st.z + st.dz), decimals));
  }
}

void Adjust1DIteration(ModuleState& state, Console& console, MessageBoxes& messages) {
  const std::string& base = state.baseName;
  bool constrained = state.constrainedAdjustment == 1;

  TextFile report;
  report.OpenAppend(MakeFileName(base, ".RAP"));
  // The count rises before any work, so a failed solve still uses up an iteration number.
  ++state.heightIterationCount;
  report.EndLine();
  report.EndLine();
  report.WriteLine(std::string(18, '='));
  report.WriteLine("= 1D Iteratia " + FormatInt(state.heightIterationCount) + " =");
  report.WriteLine(std::string(18, '='));

  ApplyPreviousHeightCorrections(state);
  LoadCoordinateList(state, MakeFileName(base, ".PRO"));
  // Control coordinates from .REP are loaded after .PRO, only in constrained runs.
  if (constrained) LoadCoordinateList(state, MakeFileName(base, ".REP"));

  EquationStore equations = BuildHeightEquations(state, constrained, report);

  LsqOptions options;
  options.constrained = constrained;
  // A free height network can only shift as a whole.
  options.datumDefect = constrained ? 0 : 1;
  options.wantCofactor = false;
  LsqResult result = RunSolutionStep({base, ".1", ".1IDX", "Abaterea standard a unitatii de pondere 1D: s0="},
                                     equations, options, report, console, nullptr);
  // On failure the report is closed and no list is written; dz stays at the zero left by
  // ApplyPreviousHeightCorrections.
  state.errorFlag = result.solved ? 0 : 1;
  if (!result.solved) {
    report.Close();
    return;
  }

  SetHeightCorrections(state, result.corrections);
  double sum = CheckHeightCorrections(state, constrained, report);

  report.EndLine();
  // The verdict line depends only on whether the summed check differences stay under 1 m in
  // absolute value.
  report.WriteLine(std::fabs(sum) < 1 ? "COMPENSAREA A FOST FACUTA CU SUCCES !" : "SUNT ERORI LA COMPENSARE !");

  report.EndLine();
  report.WriteLine("COTE COMPENSATE SI ABATERI");
  report.WriteLine(std::string(26, '-'));
  int32_t n = StationCount(state);
  std::string line;
  for (int32_t s = 0; s < n; ++s) {
    const Statie& st = state.stations[s];
    line = st.name;
    line += ' ';
    AppendFixed(line, Checked(st.z + st.dz), 7, 3);
    report.WriteLine(line);
  }

  {
    // .PRO gets 5 decimals and is read back by the next iteration; .1TXT gets 3.
    TextFile pro;
    pro.OpenRewrite(MakeFileName(base, ".PRO"));
    TextFile heights;
    heights.OpenRewrite(MakeFileName(base, ".1TXT"));
    WriteHeightList(state, pro, 5);
    WriteHeightList(state, heights, 3);
    heights.Close();
    pro.Close();
  }

  std::string largest =
      "Abaterea maxima (neinchiderea) pe cota (m):" + FormatFixed(LargestHeightCorrection(state), 5, 5);
  report.EndLine();
  report.WriteLine(largest);
  report.Close();

  messages.ShowMessage(largest);
}

}  // namespace geo
