// The check of a plane click, its damped step and its divergence: a click
// passes when its linearisation held, whatever its residuals; far from the
// solution it fails, says so, and moves only as far as the misclosures
// drop; a correction that grows is named with the points to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "network/coordinate_list.h"
#include "oracle.h"
#include "plane_network.h"
#include "textfile/format.h"

namespace geo::test {
namespace {

PlaneNetwork NoisyNetwork(bool distances = true) {
  PlaneNetwork network = SmallNetwork();
  network.distances = distances;
  network.directionNoise = 0.0004;
  network.distanceNoise = 0.004;
  network.seed = 11;
  return network;
}

// The coordinate list with the new points moved: the k-th new point by
// moves[k] (x, y), in metres.
void MoveNewPoints(PlaneRun& run, const std::vector<std::pair<double, double>>& moves) {
  std::string pro;
  size_t k = 0;
  for (int32_t s = 0; s < run.state.network.Count(); ++s) {
    const Statie& st = run.state.network[s];
    std::pair<double, double> move{0, 0};
    if (st.isControl != 1 && k < moves.size()) move = moves[k++];
    pro += CoordinateLine(st.name, st.x + move.first, st.y + move.second, st.z, 5) + "\r\n";
  }
  WriteFile(run.File(".PRO"), pro);
}

// The differences (the last value) of the check lines of a report section.
std::vector<double> CheckDifferences(const std::string& section) {
  std::vector<double> diffs;
  std::istringstream in(section);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("--orientare:", 0) != 0 && line.rfind("--distanta:", 0) != 0) continue;
    double values[4] = {};
    const char* text = line.c_str() + line.find(':') + 1;
    EXPECT_EQ(std::sscanf(text, "%lf %lf %lf %lf", &values[0], &values[1], &values[2], &values[3]), 4) << line;
    diffs.push_back(values[3]);
  }
  return diffs;
}

void ExpectAtTheSolution(const PlaneRun& run, const OracleResult& oracle, const PlaneNetwork& network) {
  const auto adjusted = run.ReadPro();
  for (const TruePoint& p : network.points) {
    SCOPED_TRACE(p.name);
    EXPECT_NEAR(adjusted.at(p.name).first, oracle.xy.at(p.name).first, 2e-5);
    EXPECT_NEAR(adjusted.at(p.name).second, oracle.xy.at(p.name).second, 2e-5);
  }
}

// Clicks until one passes its check with a largest correction of at most
// 0.1 mm; returns how many it took (0: not within 20).
int ClickUntilConverged(PlaneRun& run) {
  for (int k = 1; k <= 20; ++k) {
    const PlaneIteration it = run.Plane();
    if (!it.result.solved) return 0;
    if (it.result.success && std::fabs(it.result.largestCorrection) <= 1e-4) return k;
  }
  return 0;
}

TEST(HonestCheck, AConvergedNetworkPassesWhateverItsResiduals) {
  const PlaneNetwork network = NoisyNetwork();
  PlaneRun run(network, true);
  // Gross errors in the field book: two distances metres off, a direction
  // by half a grad. The residuals stay large however often it is clicked.
  Network& net = run.state.network;
  const auto measurement = [&](const char* from, const char* to) -> Measurement& {
    const int32_t i = net.Find(from), j = net.Find(to);
    for (int32_t k : net.SightingsOf(j)) {
      if (net.SetupAt(net.MeasurementAt(k).setup).station == i) return net.MeasurementAt(k);
    }
    ADD_FAILURE() << from << " -> " << to;
    return net.MeasurementAt(0);
  };
  measurement("N1", "N4").distance += 1.5;
  measurement("N2", "N3").distance -= 2.0;
  measurement("R1", "N3").direction += 0.5;
  const OracleResult oracle = AdjustByGaussNewton(net, true, 1.0, run.ReadPro());
  ASSERT_GT(ClickUntilConverged(run), 0);

  const PlaneIteration converged = run.Plane();
  EXPECT_TRUE(converged.result.success);
  EXPECT_EQ(converged.model.Step(), 1);
  double largestDistance = 0, largestDirection = 0;
  for (size_t k = 0; k < converged.result.tests.tests.size(); ++k) {
    const double v = std::fabs(converged.result.tests.tests[k].residual);
    const bool direction = converged.result.tests.observations[k].kind == ObservationKind::kDirection;
    (direction ? largestDirection : largestDistance) = std::max(direction ? largestDirection : largestDistance, v);
  }
  EXPECT_GT(largestDistance, 0.5);
  EXPECT_GT(largestDirection, 0.1);
  // Every adjusted observation agrees with the observed value plus its
  // residual to the last decimal shown.
  const std::string section = run.LastSection();
  const std::vector<double> diffs = CheckDifferences(section);
  EXPECT_GT(diffs.size(), 40u);
  for (double d : diffs) EXPECT_EQ(d, 0);
  EXPECT_NE(section.find("\r\nCOMPENSAREA A FOST FACUTA CU SUCCES !\r\n\r\nCOORDONATE COMPENSATE"), std::string::npos);
  ExpectAtTheSolution(run, oracle, network);
}

TEST(HonestCheck, AFarStartFailsUntilConvergedAndSaysSo) {
  const PlaneNetwork network = NoisyNetwork();
  PlaneRun run(network, true);
  const OracleResult oracle = AdjustByGaussNewton(run.state.network, true, 1.0, run.ReadPro());
  MoveNewPoints(run, {{7, 4.2}, {-4.9, -2.9}, {7, 4.2}, {-4.9, -2.9}});

  const PlaneIteration first = run.Plane();
  ASSERT_TRUE(first.result.solved);
  EXPECT_FALSE(first.result.success);
  EXPECT_GT(std::fabs(first.result.largestCorrection), 1);
  std::string section = run.LastSection();
  const std::string verdict = "\r\nSUNT ERORI LA COMPENSARE !\r\nIteratiile nu au ajuns inca la convergenta: corectia "
                              "maxima a coordonatelor este " +
                              FormatFixed(first.result.largestCorrection, 0, 5) +
                              " m; rulati inca o iteratie.\r\nCea mai mare neconcordanta: ";
  const size_t at = section.find(verdict);
  ASSERT_NE(at, std::string::npos) << section;
  // The observation furthest out, with its field-book line and tolerance.
  const std::string worst = section.substr(at + verdict.size(), section.find("\r\n", at + verdict.size()) - at -
                                                                   verdict.size());
  EXPECT_NE(worst.find(" (linia "), std::string::npos) << worst;
  EXPECT_NE(worst.find(", toleranta "), std::string::npos) << worst;
  EXPECT_EQ(run.messages.messages.back().rfind("SUNT ERORI LA COMPENSARE !\r\n", 0), 0u);

  // Once a click passes, every later one does; the clicks reach the
  // least-squares solution.
  bool passed = false;
  int clicks = 1;
  for (PlaneIteration it = run.Plane();; it = run.Plane()) {
    ++clicks;
    ASSERT_LE(clicks, 10);
    EXPECT_TRUE(it.result.success || !passed) << clicks;
    passed = passed || it.result.success;
    if (passed && std::fabs(it.result.largestCorrection) <= 1e-4) break;
  }
  section = run.LastSection();
  EXPECT_EQ(section.find("Iteratiile nu au ajuns"), std::string::npos);
  ExpectAtTheSolution(run, oracle, network);
}

TEST(DampedStep, AFarStartMovesAsFarAsTheMisclosuresDropAndEndsAtTheSolution) {
  // Directions only, the new points hundreds of metres off: the whole
  // linearised step would raise the misclosures.
  const PlaneNetwork network = NoisyNetwork(false);
  PlaneRun run(network, true);
  const OracleResult oracle = AdjustByGaussNewton(run.state.network, true, 1.0, run.ReadPro());
  MoveNewPoints(run, {{200, -150}, {-175, 125}, {150, 190}, {-210, -100}});

  const PlaneIteration first = run.Plane();
  ASSERT_TRUE(first.result.solved);
  EXPECT_FALSE(first.result.success);
  EXPECT_EQ(first.model.Step(), 0.5);
  // The points move by the share taken; the report says so.
  for (int32_t s = 0; s < run.state.network.Count(); ++s) {
    EXPECT_EQ(first.model.corrections()[s].dx, 0.5 * first.result.solution.corrections[3 * s]) << s;
    EXPECT_EQ(first.model.corrections()[s].dy, 0.5 * first.result.solution.corrections[3 * s + 1]) << s;
  }
  EXPECT_NE(run.LastSection().find("\r\nPas redus: s-a aplicat 1/2 din corectiile solutiei, cat face sa scada suma "
                                   "ponderata a patratelor neinchiderilor; coordonatele de mai jos au corectiile "
                                   "aplicate.\r\n"),
            std::string::npos);

  // A click whose check passes takes the whole step.
  for (int k = 0; k < 20; ++k) {
    const PlaneIteration it = run.Plane();
    ASSERT_TRUE(it.result.solved);
    if (it.result.success) {
      EXPECT_EQ(it.model.Step(), 1);
    }
    if (it.result.success && std::fabs(it.result.largestCorrection) <= 1e-4) break;
  }
  ExpectAtTheSolution(run, oracle, network);
}

TEST(Divergence, AGrowingCorrectionIsSaidWithThePointsToLookAt) {
  const PlaneNetwork network = NoisyNetwork();
  PlaneRun run(network, true);
  // The coordinates moved by hand after two clicks: the third one's
  // correction grows.
  const auto moveN2 = [&](double metres) {
    std::string pro;
    for (const auto& [name, xy] : run.ReadPro()) {
      const int32_t s = run.state.network.Find(name);
      const double shift = name == "N2" ? metres : 0;
      pro += CoordinateLine(name, xy.first + shift, xy.second - shift, run.state.network[s].z, 5) + "\r\n";
    }
    WriteFile(run.File(".PRO"), pro);
  };
  run.Plane();
  const PlaneIteration second = run.Plane();
  EXPECT_FALSE(second.result.diverging);
  moveN2(3);
  PlaneIteration it = run.Plane();
  EXPECT_TRUE(it.result.diverging);
  const std::string grew = "Iteratia diverge: corectia maxima a coordonatelor a crescut de la " +
                           FormatFixed(std::fabs(second.result.largestCorrection), 0, 5) + " m la " +
                           FormatFixed(std::fabs(it.result.largestCorrection), 0, 5) + " m.\r\n";
  // Without the provisional points' candidates, the points moved most.
  std::string section = run.LastSection();
  EXPECT_NE(section.find(grew + "Punctele cu cele mai mari corectii: N2 ("), std::string::npos) << section;
  EXPECT_NE(section.find("; verificati coordonatele lor provizorii si masuratorile lor.\r\n"), std::string::npos);

  // With them, the points whose candidates lay furthest apart.
  run.state.provisionalQuality.assign(static_cast<size_t>(run.state.network.Count()), {});
  run.state.provisionalQuality[static_cast<size_t>(run.state.network.Find("N3"))] = {3, 2.5};
  run.state.provisionalQuality[static_cast<size_t>(run.state.network.Find("N1"))] = {2, 0.8};
  const PlaneIteration settling = run.Plane();
  moveN2(5);
  it = run.Plane();
  ASSERT_GT(std::fabs(it.result.largestCorrection), std::fabs(settling.result.largestCorrection));
  EXPECT_NE(run.LastSection().find(" m.\r\nPunctele provizorii cu cea mai mare imprastiere a candidatilor: N3 (2.500 "
                                   "m, 3 candidati), N1 (0.800 m, 2 candidati); verificati masuratorile lor.\r\n"),
            std::string::npos)
      << run.LastSection();

  // A new provisional computation starts the comparison again.
  run.Provisional();
  moveN2(5);
  EXPECT_FALSE(run.Plane().result.diverging);
  EXPECT_EQ(run.LastSection().find("Iteratia diverge"), std::string::npos);
}

}  // namespace
}  // namespace geo::test
