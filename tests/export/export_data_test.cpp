#include "export/export_data.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "example_network.h"
#include "network/coordinate_list.h"

namespace geo {
namespace {

using test::ExampleNetwork;

const ExportPoint& Find(const ExportData& data, const std::string& name) {
  for (const ExportPoint& p : data.points) {
    if (p.name == name) return p;
  }
  throw std::runtime_error("no point " + name);
}

// The sighting from a to b, as listed; nullptr when there is none.
const ExportSighting* Between(const ExportData& data, const std::string& a, const std::string& b) {
  for (const ExportSighting& s : data.sightings) {
    if (data.points[static_cast<size_t>(s.from)].name == a && data.points[static_cast<size_t>(s.to)].name == b) {
      return &s;
    }
  }
  return nullptr;
}

TEST(ExportData, KindsOfTheExamplePoints) {
  const ExportData data = ExampleNetwork().Data();
  // A resected point is set up too; the kind says how it was fixed.
  const std::map<std::string, PointKind> expected{
      {"T1207", PointKind::kControl},   {"T1208", PointKind::kControl},      {"T1215", PointKind::kControl},
      {"T1221", PointKind::kControl},   {"S1", PointKind::kStation},          {"S2", PointKind::kStation},
      {"S3", PointKind::kStation},      {"BIS", PointKind::kIntersection},    {"100", PointKind::kResection},
      {"201", PointKind::kSideShot},    {"209", PointKind::kSideShot}};
  for (const auto& [name, kind] : expected) EXPECT_EQ(Find(data, name).kind, kind) << name;
  EXPECT_EQ(data.points.size(), 18u);  // 9 network points, 9 side shots
  EXPECT_EQ(data.fieldBook, "retea.RAW");
  EXPECT_EQ(data.planeIterations, 2);
}

TEST(ExportData, CoordinatesWhereTheLatestIterationLeftThem) {
  // After an iteration the network holds its coordinates as the coordinate
  // list has them.
  ExampleNetwork run(1);
  const ExportData data = run.Data();
  const Network& net = run.state.network;
  const std::vector<Reper> list = ReadCoordinateList(run.Path(".PRO"));
  int compared = 0;
  for (const Reper& r : list) {
    const ExportPoint& p = Find(data, r.name);
    EXPECT_EQ(p.x, r.x) << r.name;
    EXPECT_EQ(p.y, r.y) << r.name;
    EXPECT_EQ(p.z, r.z) << r.name;
    ++compared;
  }
  EXPECT_EQ(compared, 9);
  EXPECT_EQ(Find(data, "S1").x, net[net.Find("S1")].x);
  EXPECT_EQ(Find(data, "BIS").z, NO_VALUE);  // directions only: no height

  // The side shots as "Calcul radiate" listed them.
  const std::vector<Reper> rad = ReadCoordinateList(run.Path(".RAD"));
  ASSERT_EQ(rad.size(), 9u);
  for (const Reper& r : rad) {
    const ExportPoint& p = Find(data, r.name);
    EXPECT_EQ(p.x, r.x);
    EXPECT_EQ(p.y, r.y);
    EXPECT_EQ(p.z, r.z);
  }
}

TEST(ExportData, PrecisionAndFlagsOfTheLatestPlaneAdjustment) {
  ExampleNetwork run;
  const Network& net = run.state.network;
  ASSERT_TRUE(run.state.plane.present);
  ExportData data = run.Data();
  for (const ExportPoint& p : data.points) {
    const int32_t s = net.Find(p.name);
    if (s == NOT_FOUND) {
      EXPECT_FALSE(p.precision.present) << p.name;  // side shots are not adjusted
      continue;
    }
    const PointPrecision& expected = run.state.plane.points[static_cast<size_t>(s)];
    EXPECT_EQ(p.precision.present, expected.present) << p.name;
    EXPECT_EQ(p.precision.major, expected.major) << p.name;
    EXPECT_EQ(p.precision.bearing, expected.bearing) << p.name;
  }
  EXPECT_FALSE(Find(data, "T1207").precision.present);  // held fixed
  EXPECT_TRUE(Find(data, "BIS").precision.present);

  // A flag marks its pair whichever way it was measured.
  run.state.plane.flagged = {{net.Find("BIS"), net.Find("S1"), "dir"}, {net.Find("S2"), net.Find("S3"), "dist"}};
  data = run.Data();
  // Measured from the first only: one-way; from both ends: one line.
  const ExportSighting* s1Bis = Between(data, "S1", "BIS");
  ASSERT_NE(s1Bis, nullptr);
  EXPECT_FALSE(s1Bis->bothWays);
  EXPECT_TRUE(s1Bis->flagged);
  const ExportSighting* s2s3 = Between(data, "S2", "S3");
  ASSERT_NE(s2s3, nullptr);
  EXPECT_TRUE(s2s3->bothWays);
  EXPECT_TRUE(s2s3->flagged);
  EXPECT_EQ(Between(data, "S3", "S2"), nullptr);
  int flagged = 0;
  for (const ExportSighting& s : data.sightings) flagged += s.flagged ? 1 : 0;
  EXPECT_EQ(flagged, 2);
}

// sz as the height adjustment's file of points gives it (5 decimals), for
// the points it adjusted; none before it and again after a new provisional
// computation.
TEST(ExportData, HeightPrecisionOfTheLatestHeightAdjustment) {
  ExampleNetwork run;
  for (const ExportPoint& p : run.Data().points) EXPECT_EQ(p.sz, NO_VALUE) << p.name;
  run.Height();
  const ExportData data = run.Data();
  std::map<std::string, double> file;
  std::istringstream rows(test::ReadFile(run.Path(".1PTS.csv")));
  std::string row;
  std::getline(rows, row);  // point,z,sz
  while (std::getline(rows, row)) {
    const size_t last = row.rfind(',');
    file[row.substr(0, row.find(','))] = std::stod(row.substr(last + 1));
  }
  ASSERT_EQ(file.size(), 4u);  // S1, S2, 100, S3: BIS has no height
  for (const ExportPoint& p : data.points) {
    const auto it = file.find(p.name);
    if (it == file.end()) {
      EXPECT_EQ(p.sz, NO_VALUE) << p.name;
    } else {
      EXPECT_NEAR(p.sz, it->second, 0.5e-5) << p.name;
    }
  }
  run.Provisional();
  for (const ExportPoint& p : run.Data().points) EXPECT_EQ(p.sz, NO_VALUE) << p.name;
}

TEST(ExportData, BeforeAnAdjustmentTheProvisionalCoordinatesWithoutPrecision) {
  ExampleNetwork run(0);
  const ExportData data = run.Data();
  EXPECT_EQ(data.planeIterations, 0);
  EXPECT_FALSE(data.plane.present);
  for (const ExportPoint& p : data.points) EXPECT_FALSE(p.precision.present) << p.name;
  // The provisional coordinates, as their list holds them (5 decimals).
  const Network& net = run.state.network;
  EXPECT_NEAR(Find(data, "S2").x, net[net.Find("S2")].x, 0.5e-5);
  EXPECT_NEAR(Find(data, "S2").y, net[net.Find("S2")].y, 0.5e-5);
}

}  // namespace
}  // namespace geo
