// Field books as surveyors measure them: a station set up twice with the
// circle turned, rounds of directions and distances, an HV after an SD. Every
// measurement is an observation and every setup has its own orientation:
// the clicks converge to the least-squares adjustment of all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "oracle.h"
#include "plane_network.h"
#include "textfile/format.h"

namespace geo::test {
namespace {

// A second FS to the point after its SD in the setup on `station`: an HV whose
// direction is the SD's turned by `turn` grads.
std::string WithAnglesAfter(const std::string& raw, const std::string& station, const std::string& point,
                            double turn) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = raw.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(raw.substr(at, end - at));
  }
  std::string out;
  std::string current;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i] + "\r\n";
    if (lines[i].rfind("STN     ", 0) == 0) current = lines[i].substr(8, lines[i].find(',') - 8);
    if (current != station || lines[i].rfind("FS      " + point + ",", 0) != 0) continue;
    const std::string& sd = lines[++i];
    out += sd + "\r\n";
    const size_t comma = sd.find(',');
    const double direction = TextToNumber(sd.substr(8, comma - 8)) + turn;
    const std::string zenith = sd.substr(comma + 1, sd.find(',', comma + 1) - comma - 1);
    out += lines[i - 1] + "\r\n" + "HV      " + FormatFixed(direction, 0, 10) + "," + zenith + "\r\n";
  }
  return out;
}

struct Case {
  const char* what;
  PlaneNetwork network;
  int32_t setups;        // in the field book
  int32_t measurements;  // of network points
  std::string raw;       // the field book, when not the network's own
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  PlaneNetwork base = SmallNetwork();
  base.directionNoise = 0.0004;  // 4 cc
  base.distanceNoise = 0.004;
  base.seed = 23;

  // N1 set up again another day, the circle turned, to two of its targets.
  Case twice{"station set up twice", base, 8, 28 + 2, {}};
  twice.network.setups.push_back({3, 137.7701, {0, 4}});
  cases.push_back(twice);

  // R1 and N2 in two rounds: every target twice in the same setup.
  Case rounds{"rounds", base, 7, 28 + 4 + 4, {}};
  rounds.network.setups[0].targets = {1, 3, 6, 5, 1, 3, 6, 5};
  rounds.network.setups[4].targets = {1, 2, 3, 5, 1, 2, 3, 5};
  cases.push_back(rounds);

  // N3 -> N2 measured with SD, then again with HV 12 cc off.
  Case hv{"HV after SD", base, 7, 28 + 1, {}};
  hv.raw = WithAnglesAfter(base.Raw(), "N3", "N2", 0.0012);
  cases.push_back(hv);
  return cases;
}

TEST(Setups, EveryMeasurementAndOneOrientationPerSetupAsTheLeastSquaresAdjustment) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    PlaneRun run(c.network, true);
    if (!c.raw.empty()) {
      WriteFile(run.File(".RAW"), c.raw);
      run.Provisional();
    }
    const Network& net = run.state.network;
    ASSERT_EQ(net.SetupCount(), c.setups);
    ASSERT_EQ(static_cast<int32_t>(net.Measurements().size()), c.measurements);
    const OracleResult oracle = AdjustByGaussNewton(net, true, 1.0, run.ReadPro());
    PlaneIteration last;
    for (int k = 0; k < 4; ++k) last = run.Plane();
    ASSERT_TRUE(last.result.solved);
    EXPECT_TRUE(last.result.success);
    // Every measurement of a placed pair is an equation, every setup an
    // orientation unknown.
    EXPECT_EQ(last.result.solution.redundancy, oracle.f);
    EXPECT_NEAR(last.result.solution.s0, oracle.s0, 1e-6 * oracle.s0);
    const auto adjusted = run.ReadPro();
    for (const TruePoint& p : c.network.points) {
      EXPECT_NEAR(adjusted.at(p.name).first, oracle.xy.at(p.name).first, 2e-5) << p.name;
      EXPECT_NEAR(adjusted.at(p.name).second, oracle.xy.at(p.name).second, 2e-5) << p.name;
    }
    // The orientations carry the offset the first click added to every
    // direction.
    for (int32_t k = 0; k < net.SetupCount(); ++k) {
      const double o = NormalizeGrad(run.state.network.SetupAt(k).orientation - run.state.orientationOffset);
      EXPECT_NEAR(WrapHalfTurn(o - oracle.orientations[static_cast<size_t>(k)]), 0, 2e-6) << k;
    }
  }
}

// The setups of a re-occupied station each have their orientation and
// their line, in the report and in the name of an undetermined unknown; the
// targets measured again are listed with their spreads.
TEST(Setups, ReportsOfAReoccupiedStation) {
  PlaneNetwork network = SmallNetwork();
  network.setups.push_back({3, 137.7701, {0, 4, 0}});
  PlaneRun run(network, true);
  const std::string provisional = ReadFile(run.File(".RAP"));
  EXPECT_NE(provisional.find("\r\nSTATIONARI (inregistrarile STN)\r\n-------------------------------\r\n"
                             "Statia  linia  orientarea (g)\r\n"),
            std::string::npos);
  EXPECT_NE(provisional.find("\r\nN1  26  55.5555000\r\n"), std::string::npos);
  EXPECT_NE(provisional.find("\r\nN1  64  137.7701000\r\n"), std::string::npos);
  // R1 from N1: once in the first setup, twice in the second.
  EXPECT_NE(provisional.find("\r\nMASURATORI REPETATE\r\n-------------------\r\n"), std::string::npos);
  EXPECT_NE(provisional.find("\r\nN1 -> R1  n=3  liniile 28 66 70  directie: 0.0 cc (limita "), std::string::npos)
      << provisional;
  run.Plane();
  const std::string section = run.LastSection();
  EXPECT_NE(section.find("\r\nZ mediu statie N1 (linia 26):55.5555000\r\n"), std::string::npos) << section;
  EXPECT_NE(section.find("\r\nZ mediu statie N1 (linia 64):137.7701000\r\n"), std::string::npos);
  // Only the control points' coordinates are removed: both of N1's
  // orientations (8 and 3 * 7 + 0) are unknowns.
  EXPECT_EQ(ReadFile(run.File(".IDX")), CrLf({"0", "1", "3", "4", "18", "19"}));
}

}  // namespace
}  // namespace geo::test
