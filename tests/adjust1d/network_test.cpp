#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "adjust1d/height_model.h"
#include "network/line_fields.h"
#include "support/field_book_writer.h"
#include "numeric/angles.h"
#include "provisional/provisional.h"
#include "support/survey_files.h"
#include "support/test_support.h"
#include "textfile/format.h"

namespace geo {
namespace {

using test::CrLf;
using test::ReadFile;
using test::SurveyFiles;
using test::WriteFile;

using test::TruePoint;

// Control points K1..K3 and new points P1..P3 with known positions.
const std::vector<TruePoint> kPoints = {
    {"K1", 1000, 1000, 150.000, true},  {"K2", 1500, 1200, 162.340, true},  {"K3", 1100, 1800, 141.250, true},
    {"P1", 1400, 1600, 155.500, false}, {"P2", 1800, 1700, 170.120, false}, {"P3", 900, 1500, 148.730, false},
};

// Signal heights differ from the instrument heights of the sighted points;
// the first sighting of each setup is its backsight.
const std::vector<test::TrueSetup> kSetups = {
    {0, 1.55, 37.1234, {{1, 1.30}, {3, 1.60}, {5, 2.00}, {2, 1.75}}, true},
    {1, 1.48, 312.5, {{0, 1.60}, {3, 1.45}, {4, 1.30}}, true},
    {3, 1.62, 0.25, {{1, 1.50}, {4, 1.80}, {2, 1.30}, {5, 1.65}}, true},
    {4, 1.50, 199.9, {{3, 1.70}, {1, 1.40}}, true},
    {5, 1.40, 55.5, {{0, 1.35}, {2, 1.60}, {3, 1.90}}, true},
    {2, 1.53, 250.0, {{3, 1.25}, {5, 1.55}}, true},
};

std::string Num(double v) { return FormatFixed(v, 0, 10); }

// A field book measured on the true points. noise = 0 gives exact
// observations; otherwise each observation gets a fixed pseudo-random error
// of a few millimetres or a few milligrads.
std::string FieldBook(double noise) {
  int k = 0;
  auto err = [&](double scale) {
    ++k;
    return noise * scale * std::sin(12.9898 * k + 78.233);
  };
  return test::SurveyFieldBook(kPoints, kSetups, [&](test::Reading r) {
    r.direction += err(0.0015);
    r.zenith += err(0.002);
    r.slope += err(0.004);
    return r;
  });
}

std::string ControlList() { return test::ControlListText(kPoints); }

class Survey : public SurveyFiles {
 public:
  Survey(int32_t constrained, double noise, int32_t reduce = 0) : SurveyFiles("retea", FieldBook(noise), ControlList()) {
    state.constrainedAdjustment = constrained;
    state.correctDistances = reduce;
    Provisional();
  }
  // Moves the heights of the coordinate list away from what the provisional
  // computation found, so the adjustment has something to do.
  void DisturbHeights(bool controlsToo) {
    std::vector<std::string> lines;
    double offset = 0.05;
    for (const Statie& p : state.network) {
      double z = p.z + (p.isControl && !controlsToo ? 0 : offset);
      offset = -offset * 0.7;
      lines.push_back(p.name + "  " + Num(p.x) + "  " + Num(p.y) + "  " + Num(z));
    }
    WriteFile(dir.File("retea.PRO"), CrLf(lines));
  }
  const Statie& Point(const std::string& name) const { return state.network[state.network.Find(name)]; }
  // After an iteration: as the coordinate list holds it.
  double AdjustedZ(const std::string& name) const { return Point(name).z; }
};

TEST(HeightNetwork, ExactObservationsGiveTrueHeightsConstrained) {
  Survey s(1, 0);
  for (const TruePoint& p : kPoints) ASSERT_NEAR(s.Point(p.name).z, p.z, 1e-6) << p.name;
  s.DisturbHeights(false);
  for (int it = 0; it < 2; ++it) s.Height();
  EXPECT_EQ(s.state.errorFlag, 0);
  for (const TruePoint& p : kPoints) EXPECT_NEAR(s.AdjustedZ(p.name), p.z, 1e-4) << p.name;
  std::string heights = ReadFile(s.dir.File("retea.1TXT"));
  EXPECT_NE(heights.find("P2  1800.000  1700.000  170.120\r\n"), std::string::npos) << heights;
  EXPECT_EQ(ReadFile(s.dir.File("retea.1IDX")), CrLf({"0", "1", "4"}));  // K1, K2, K3
}

TEST(HeightNetwork, ExactObservationsGiveTrueHeightDifferencesFree) {
  Survey s(0, 0);
  s.DisturbHeights(true);
  for (int it = 0; it < 2; ++it) s.Height();
  EXPECT_EQ(s.state.errorFlag, 0);
  double base = s.AdjustedZ("K1");
  for (const TruePoint& p : kPoints) EXPECT_NEAR(s.AdjustedZ(p.name) - base, p.z - kPoints[0].z, 1e-4) << p.name;
}

// The least-squares condition on the residuals that the check stores:
// sum over the equations of coefficient * weight * residual is 0 for every
// unknown.
void ExpectNormalEquationsHold(const HeightIteration& it, const Network& net, bool constrained) {
  std::vector<double> atpv(static_cast<size_t>(net.Count()), 0.0);
  double scale = 0;
  int32_t equations = 0;
  const AdjustmentTests& t = it.result.tests;
  for (size_t k = 0; k < t.observations.size(); ++k) {
    const int32_t i = t.observations[k].from, j = t.observations[k].to;
    const Statie &a = net[i], &b = net[j];
    double p = HeightWeight(std::hypot(b.x - a.x, b.y - a.y));
    double v = t.tests[k].residual;
    if (!(constrained && a.isControl)) atpv[static_cast<size_t>(i)] -= p * v;
    if (!(constrained && b.isControl)) atpv[static_cast<size_t>(j)] += p * v;
    scale += std::fabs(p * v);
    ++equations;
  }
  // Between two fixed points a sighting has no equation.
  EXPECT_EQ(equations, constrained ? 15 : 18);
  EXPECT_GT(scale, 1e-4);  // the observations do disagree
  for (int32_t k = 0; k < net.Count(); ++k) EXPECT_NEAR(atpv[static_cast<size_t>(k)], 0, 1e-12 * scale + 1e-15) << net[k].name;
}

TEST(HeightNetwork, NoisyResidualsSatisfyTheNormalEquations) {
  for (int32_t constrained : {1, 0}) {
    SCOPED_TRACE(constrained);
    Survey s(constrained, 1);
    const Network before = s.state.network;
    const HeightIteration it = s.Height();
    ExpectNormalEquationsHold(it, before, constrained == 1);
    std::string rap = ReadFile(s.dir.File("retea.RAP"));
    EXPECT_NE(rap.find(constrained ? "Sunt 15 ecuatii cu 3 necunoscute." : "Sunt 18 ecuatii cu 6 necunoscute."),
              std::string::npos);
  }
}

// The check's residual of each measurement (measured less the height
// difference, from the corrections) against the solver's V.
TEST(HeightNetwork, ResidualDumpHoldsTheCheckedResidualsConstrained) {
  Survey s(1, 1);
  const Network before = s.state.network;
  const HeightIteration it = s.Height();
  std::string dump = ReadFile(s.dir.File("retea.1V"));
  ASSERT_EQ(dump.substr(0, 6), "15 1\r\n");
  // The equations follow the stations and points in table order.
  size_t pos = 6;
  for (int32_t i = 0; i < before.Count(); ++i) {
    for (const CheckedHeight& c : it.model.check()[static_cast<size_t>(i)]) {
      if (!c.checked || (before[i].isControl && before[c.point].isControl)) continue;
      const Measurement& m = before.MeasurementAt(c.measurement);
      size_t end = dump.find("\r\n", pos);
      EXPECT_NEAR(TextToNumber(RemoveChar(dump.substr(pos, end - pos), ' ')),
                  c.measured - m.distance * std::cos(GradToRad(m.zenith)), 6e-8);
      pos = end + 2;
    }
  }
  EXPECT_EQ(pos, dump.size());
}

TEST(HeightNetwork, PlaneIterationIsTheSameAfterHeightIterations) {
  for (int32_t constrained : {1, 0}) {
    SCOPED_TRACE(constrained);
    Survey plain(constrained, 1);
    plain.Plane();
    Survey mixed(constrained, 1);
    mixed.Height();
    mixed.Height();
    mixed.Plane();
    ASSERT_EQ(plain.state.errorFlag, 0);
    ASSERT_EQ(mixed.state.errorFlag, 0);
    for (const TruePoint& p : kPoints) {
      EXPECT_NEAR(mixed.Point(p.name).x, plain.Point(p.name).x, 1e-9) << p.name;
      EXPECT_NEAR(mixed.Point(p.name).y, plain.Point(p.name).y, 1e-9) << p.name;
    }
  }
}

// The plane iterations leave the observations as measured: a height
// iteration after three plane iterations gives the heights it gives right
// after the provisional computation (the weights follow the plane
// coordinates, which move by a fraction of a millimetre).
TEST(HeightNetwork, HeightsDoNotDependOnPlaneIterations) {
  for (int32_t constrained : {1, 0}) {
    SCOPED_TRACE(constrained);
    Survey direct(constrained, 1);
    direct.Height();
    Survey after(constrained, 1);
    for (int k = 0; k < 3; ++k) after.Plane();
    after.Height();
    for (const TruePoint& p : kPoints) EXPECT_NEAR(after.AdjustedZ(p.name), direct.AdjustedZ(p.name), 1e-6) << p.name;
  }
}

// The height differences are linear in the heights: a click from heights
// metres off, on zenith angles that disagree by metres, passes its check at
// once and the next one corrects no more than the list's rounding.
TEST(HeightNetwork, TheCheckPassesWhateverTheResiduals) {
  for (int32_t constrained : {1, 0}) {
    SCOPED_TRACE(constrained);
    Survey s(constrained, 300);
    s.DisturbHeights(true);
    const HeightIteration first = s.Height();
    ASSERT_TRUE(first.result.solved);
    EXPECT_TRUE(first.result.success);
    double largest = 0;
    for (const auto& t : first.result.tests.tests) largest = std::max(largest, std::fabs(t.residual));
    EXPECT_GT(largest, 1);
    const HeightIteration second = s.Height();
    EXPECT_TRUE(second.result.success);
    EXPECT_LE(std::fabs(second.result.largestCorrection), 1e-5);  // the list's rounding
    const std::string rap = ReadFile(s.dir.File("retea.RAP"));
    EXPECT_EQ(rap.find("SUNT ERORI LA COMPENSARE !"), std::string::npos);
    EXPECT_NE(rap.find("COMPENSAREA A FOST FACUTA CU SUCCES !"), std::string::npos);
  }
}

// The distance coefficient reduces horizontal distances only: the
// provisional heights are the same with and without it, and so are the
// adjusted ones (on exact observations: with noise the weights, which
// follow the horizontal distances, would differ a little).
TEST(HeightNetwork, HeightsDoNotDependOnTheDistanceReduction) {
  Survey plain(1, 0, 0);
  Survey reduced(1, 0, 1);
  // The points lie far from the projection's centre: a coefficient well
  // away from 1.
  ASSERT_GT(std::fabs(reduced.state.distanceCoefficient - 1), 1e-3);
  for (const TruePoint& p : kPoints) EXPECT_EQ(reduced.Point(p.name).z, plain.Point(p.name).z) << p.name;
  plain.Height();
  reduced.Height();
  for (const TruePoint& p : kPoints) {
    EXPECT_NEAR(reduced.AdjustedZ(p.name), plain.AdjustedZ(p.name), 1e-7) << p.name;
    EXPECT_NEAR(reduced.AdjustedZ(p.name), p.z, 1e-6) << p.name;
  }
}

}  // namespace
}  // namespace geo
