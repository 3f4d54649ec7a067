// Properties of whole iterations on networks made from known coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "adjust2d/plane_model.h"
#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "numeric/dump_writer.h"
#include "plane_network.h"
#include "textfile/format.h"

namespace geo::test {
namespace {

// The s0 of a report section; -1 when it has no s0 line.
double S0Of(const std::string& section) {
  const std::string label = "Abaterea standard a unitatii de pondere 2D: s0=";
  const size_t at = section.find(label);
  if (at == std::string::npos) return -1;
  // The value starts at the first non-space after the label and runs to the end of its line. If
  // the label is missing, the result is -1, which the tests' ">= 0" checks reject.
  const size_t from = section.find_first_not_of(' ', at + label.size());
  return TextToNumber(section.substr(from, section.find("\r\n", from) - from));
}

bool Succeeded(const std::string& section) {
  // The message must stand on a line of its own, with CRLF on both sides.
  return section.find("\r\nCOMPENSAREA A FOST FACUTA CU SUCCES !\r\n") != std::string::npos;
}

// Moves the provisional position of every new point by a few centimetres, so
// the iterations have something to do.
void DisturbNewPoints(PlaneRun& run, const PlaneNetwork& network) {
  std::string pro;
  // Every station name must be among network.points, because the find_if result is dereferenced
  // unchecked. The shift grows with the station index: N1 (index 3) moves 0.06 m, and N4 (index 6)
  // moves 0.09 m. Each point moves +shift in x and -shift in y.
  for (int32_t s = 0; s < run.state.network.Count(); ++s) {
    const Statie& st = run.state.network[s];
    const auto truth = std::find_if(network.points.begin(), network.points.end(),
                                    [&](const TruePoint& p) { return p.name == st.name; });
    const double shift = truth->control ? 0.0 : 0.03 + 0.01 * static_cast<double>(s);
    pro += st.name + "  " + FormatFixed(st.x + shift, 7, 5) + "  " + FormatFixed(st.y - shift, 7, 5) + "  " +
           FormatFixed(st.z, 7, 5) + "\r\n";
  }
  // The .PRO from the provisional step is overwritten with the shifted coordinates, written with 5
  // decimals.
  WriteFile(run.File(".PRO"), pro);
}

TEST(PlaneIterations, ExactConstrainedNetworkReachesTrueCoordinates) {
  const PlaneNetwork network = SmallNetwork();
  PlaneRun run(network, true);
  DisturbNewPoints(run, network);
  // The tolerance is 0.1 mm after three iterations. Exact readings leave s0 almost zero.
  for (int k = 0; k < 3; ++k) run.Plane();
  EXPECT_EQ(run.state.errorFlag, 0);
  const auto pro = run.ReadPro();
  for (const TruePoint& p : network.points) {
    SCOPED_TRACE(p.name);
    EXPECT_NEAR(pro.at(p.name).first, p.x, 1e-4);
    EXPECT_NEAR(pro.at(p.name).second, p.y, 1e-4);
  }
  const std::string section = run.LastSection();
  EXPECT_TRUE(Succeeded(section));
  EXPECT_GE(S0Of(section), 0);
  EXPECT_LT(S0Of(section), 1e-3);
}

TEST(PlaneIterations, ExactFreeNetworkKeepsTheTrueShape) {
  const PlaneNetwork network = SmallNetwork();
  PlaneRun run(network, false);
  DisturbNewPoints(run, network);
  for (int k = 0; k < 3; ++k) run.Plane();
  EXPECT_EQ(run.state.errorFlag, 0);
  const std::string section = run.LastSection();
  // There are 28 direction and 28 distance equations. The 21 unknowns are 7 points times two
  // coordinates plus one orientation for each of the 7 setups.
  EXPECT_NE(section.find("Sunt 56 ecuatii cu 21 necunoscute."), std::string::npos);
  EXPECT_TRUE(Succeeded(section));
  EXPECT_GE(S0Of(section), 0);
  EXPECT_LT(S0Of(section), 1e-3);
  // The datum is free: compare distances and angles between adjusted points.
  const auto pro = run.ReadPro();
  const auto& pts = network.points;
  for (size_t a = 0; a < pts.size(); ++a) {
    for (size_t b = 0; b < pts.size(); ++b) {
      // With a free datum only the shape is fixed. Distances are checked for every ordered pair,
      // and the angle at a between b and c for each c after b.
      if (a == b) continue;
      const auto pa = pro.at(pts[a].name), pb = pro.at(pts[b].name);
      const double adjusted = std::hypot(pb.first - pa.first, pb.second - pa.second);
      const double truth = std::hypot(pts[b].x - pts[a].x, pts[b].y - pts[a].y);
      EXPECT_NEAR(adjusted, truth, 1e-4) << pts[a].name << "-" << pts[b].name;
      for (size_t c = b + 1; c < pts.size(); ++c) {
        if (c == a) continue;
        const auto pc = pro.at(pts[c].name);
        auto angle = [](double x0, double y0, double x1, double y1, double x2, double y2) {
          return NormalizeGrad(RadToGrad(Bearing(x2 - x0, y2 - y0)) - RadToGrad(Bearing(x1 - x0, y1 - y0)));
        };
        const double adjustedAngle = angle(pa.first, pa.second, pb.first, pb.second, pc.first, pc.second);
        const double trueAngle = angle(pts[a].x, pts[a].y, pts[b].x, pts[b].y, pts[c].x, pts[c].y);
        double diff = std::fabs(adjustedAngle - trueAngle);
        // The difference is taken around the circle: 399.99998 becomes 0.00002.
        diff = std::min(diff, 400 - diff);
        EXPECT_LT(diff, 2e-5) << pts[a].name << " " << pts[b].name << " " << pts[c].name;
      }
    }
  }
}

// The largest coordinate correction of an iteration.
double LargestShift(const PlaneIteration& it) {
  double largest = 0;
  // The result is the largest absolute dx or dy over all corrected points.
  for (const PlaneCorrection& c : it.model.corrections()) largest = std::max({largest, std::fabs(c.dx), std::fabs(c.dy)});
  return largest;
}

class NoisyNetwork : public ::testing::TestWithParam<bool> {};

TEST_P(NoisyNetwork, CorrectionsShrinkAndTheResidualsAreOrthogonal) {
  const bool constrained = GetParam();
  PlaneNetwork network = SmallNetwork();
  network.directionNoise = 0.0004;  // 4 cc
  network.distanceNoise = 0.005;
  network.seed = 7;
  PlaneRun run(network, constrained);
  DisturbNewPoints(run, network);

  std::vector<double> shifts;
  for (int k = 0; k < 3; ++k) {
    const PlaneIteration it = run.Plane();
    ASSERT_EQ(run.state.errorFlag, 0);
    shifts.push_back(LargestShift(it));
    // s0 is checked on the first iteration only.
    if (k == 0) {
      // Weights in the units of the equations give s0 near 1 for noise of the
      // a priori size.
      const double s0 = S0Of(run.LastSection());
      EXPECT_GT(s0, 0.4);
      EXPECT_LT(s0, 1.6);
    }
  }
  // The 6–9 cm shifts of the new points must show in the first corrections. After that the
  // corrections must shrink strictly.
  EXPECT_GT(shifts[0], 0.01);
  EXPECT_LT(shifts[1], shifts[0]);
  EXPECT_LT(shifts[2], shifts[1]);

  // One more iteration by its steps, to see the equations and the solution in
  // full precision: A^T P (A X + L) = 0.
  Network net = run.state.network;
  PlaneModel model(constrained);
  const EquationStore eq = model.FormEquations(net);
  // Noise again, so that the residuals are not all near zero.
  std::vector<double> freeTerms = eq.FreeTerms();
  EquationStore noisy(eq.Unknowns());
  for (int32_t r = 0; r < eq.Count(); ++r) {
    const size_t b = eq.RowBegin(r);
    // Rows with five entries get +1e-4 on every third row and -7e-5 on the others. All other rows
    // get ten times these: row 1 with four entries gets -7e-4. The copy below assumes every row
    // has either five or four entries.
    const double bump = (r % 3 == 0 ? 1e-4 : -7e-5) * (eq.RowEnd(r) - b == 5 ? 1.0 : 10.0);
    if (eq.RowEnd(r) - b == 5) {
      noisy.Add({{eq.Columns()[b], eq.Values()[b]},
                 {eq.Columns()[b + 1], eq.Values()[b + 1]},
                 {eq.Columns()[b + 2], eq.Values()[b + 2]},
                 {eq.Columns()[b + 3], eq.Values()[b + 3]},
                 {eq.Columns()[b + 4], eq.Values()[b + 4]}},
                freeTerms[r] + bump, eq.Weights()[r]);
    } else {
      noisy.Add({{eq.Columns()[b], eq.Values()[b]},
                 {eq.Columns()[b + 1], eq.Values()[b + 1]},
                 {eq.Columns()[b + 2], eq.Values()[b + 2]},
                 {eq.Columns()[b + 3], eq.Values()[b + 3]}},
                freeTerms[r] + bump, eq.Weights()[r]);
    }
  }
  LsqOptions options;
  options.constrained = constrained;
  // A free plane network lacks two translations and one rotation; the option is set in both modes.
  options.datumDefect = 3;
  DumpFiles dumps(run.File("scratch"), ".");
  const LsqResult solution = SolveLeastSquares(noisy, SelectDeterminedUnknowns(noisy), options, dumps, run.console);
  ASSERT_TRUE(solution.solved);
  // The residuals are formed as v = A x + L from the solved corrections.
  std::vector<double> v(static_cast<size_t>(noisy.Count()));
  double largestResidual = 0;
  for (int32_t r = 0; r < noisy.Count(); ++r) {
    double sum = 0;
    for (size_t e = noisy.RowBegin(r); e < noisy.RowEnd(r); ++e) {
      sum += noisy.Values()[e] * solution.corrections[static_cast<size_t>(noisy.Columns()[e])];
    }
    v[static_cast<size_t>(r)] = sum + noisy.FreeTerms()[static_cast<size_t>(r)];
    largestResidual = std::max(largestResidual, std::fabs(v[static_cast<size_t>(r)]));
  }
  // This keeps the orthogonality check from passing trivially with all residuals near zero.
  EXPECT_GT(largestResidual, 1e-5);
  // For each unknown, the sum over A^T P v must vanish compared with the sum of its absolute
  // terms. When that sum is below 1, the bound becomes an absolute 1e-8.
  for (int32_t t = 0; t < noisy.Unknowns(); ++t) {
    double sum = 0;
    double scale = 0;
    for (int32_t r = 0; r < noisy.Count(); ++r) {
      for (size_t e = noisy.RowBegin(r); e < noisy.RowEnd(r); ++e) {
        if (noisy.Columns()[e] != t) continue;
        const double term = noisy.Values()[e] * noisy.Weights()[static_cast<size_t>(r)] * v[static_cast<size_t>(r)];
        sum += term;
        scale += std::fabs(term);
      }
    }
    EXPECT_LE(std::fabs(sum), 1e-8 * std::max(scale, 1.0)) << "unknown " << t;
  }
}

// The parameter names the instance: true is "Constrained", false is "Free".
INSTANTIATE_TEST_SUITE_P(BothModes, NoisyNetwork, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Constrained" : "Free"; });

}  // namespace
}  // namespace geo::test
