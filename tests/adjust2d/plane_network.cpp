/*
 * Turns a PlaneNetwork of known coordinates into the program's input files, runs the provisional
 * computation, and reads its outputs back. Raw builds a field book in which each setup and each
 * sighting gets 1.5, and adds seeded normal noise to every reading. Rep gives the control list
 * text of the points. PlaneRun writes both texts through SurveyFiles, sets the adjustment mode and
 * runs Provisional, so Plane can be called next. ReadPro, LastSection and ReadDump parse the .PRO
 * file, the .RAP report and a matrix dump.
 */
#include "plane_network.h"

#include <sstream>

#include "provisional/provisional.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo::test {

std::string PlaneNetwork::Raw() const {
  std::vector<TrueSetup> book;
  for (const Setup& setup : setups) {
    // Sightings keep the order of setup.targets, so the field book has the targets in the order
    // the Setup lists them.
    TrueSetup s{setup.station, 1.5, setup.orientation, {}};
    for (int32_t t : setup.targets) s.sightings.push_back({t, 1.5});
    book.push_back(std::move(s));
  }
  // The generator is seeded on each call, so Raw returns the same text every time for the same
  // network. Each reading takes two draws, direction first and then slope. The draws happen even
  // when a noise value is 0; they then change nothing.
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  const ReadingNoise noise = [&](Reading r) {
    r.direction += directionNoise * normal(random);
    r.slope += distanceNoise * normal(random);
    return r;
  };
  // The last argument is true when distances is off, which the header describes as HV records
  // without a distance.
  return SurveyFieldBook(points, book, noise, !distances);
}

std::string PlaneNetwork::Rep() const { return ControlListText(points); }

// The mode is set before Provisional so that the provisional step already sees it.
PlaneRun::PlaneRun(const PlaneNetwork& network, bool constrained) : SurveyFiles("net", network.Raw(), network.Rep()) {
  state.constrainedAdjustment = constrained ? 1 : 0;
  Provisional();
}

std::map<std::string, std::pair<double, double>> PlaneRun::ReadPro() const {
  std::map<std::string, std::pair<double, double>> out;
  std::istringstream in(ReadFile(base + ".PRO"));
  std::string name;
  double x = 0, y = 0, z = 0;
  while (in >> name >> x >> y >> z) out[name] = {x, y};
  return out;
}

std::string PlaneRun::LastSection() const {
  const std::string report = ReadFile(base + ".RAP");
  // rfind picks the header of the last plane iteration. The blank line in front of it is part of
  // the match, so the section starts with it. The result is empty when the report has no iteration
  // header.
  const size_t at = report.rfind("\r\n\r\n===============\r\n=  Iteratia 2D ");
  return at == std::string::npos ? std::string() : report.substr(at);
}

PlaneNetwork SmallNetwork() {
  PlaneNetwork n;
  n.points = {
      {"R1", 5000.000, 3000.000, 100.0, true},  {"R2", 5412.345, 3187.654, 112.0, true},
      {"R3", 4873.210, 3566.789, 95.0, true},   {"N1", 5150.500, 3250.250, 104.0, false},
      {"N2", 5301.700, 3420.900, 101.5, false}, {"N3", 5040.400, 3405.300, 99.0, false},
      {"N4", 5250.800, 3080.600, 106.0, false},
  };
  // Targets are indices into points: 0–2 are the control points R1–R3 and 3–6 are N1–N4. The
  // setups hold 4+4+3+6+4+4+3 = 28 sightings in all.
  n.setups = {
      {0, 12.3456, {1, 3, 6, 5}}, {1, 210.0101, {0, 3, 4, 6}}, {2, 330.5, {5, 4, 3}}, {3, 55.5555, {0, 1, 2, 4, 5, 6}},
      {4, 150.25, {1, 2, 3, 5}},  {5, 275.125, {0, 2, 3, 4}},  {6, 388.8, {0, 1, 3}},
  };
  return n;
}

Dump ReadDump(const std::string& path) {
  std::istringstream in(ReadFile(path));
  Dump d;
  in >> d.rows >> d.cols;
  // rows * cols is formed in size_t. If the header does not parse, rows and cols stay 0 and data
  // stays empty.
  d.data.resize(static_cast<size_t>(d.rows) * d.cols);
  for (double& v : d.data) in >> v;
  return d;
}

}  // namespace geo::test
