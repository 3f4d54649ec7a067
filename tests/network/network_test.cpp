#include "network/line_fields.h"
#include "network/module_state.h"
#include "network/network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace geo {
namespace {

struct NextFieldCase {
  std::string line;
  char sep;
  // Successive fields and what is left of the line after each call.
  std::vector<std::pair<std::string, std::string>> calls;
};

TEST(NextField, TakesFieldsOffTheFront) {
  const std::vector<NextFieldCase> cases = {
      {"A1,1.500", ',', {{"A1", "1.500"}, {"1.500", "1.500"}, {"1.500", "1.500"}}},
      {",,B", ',', {{"B", "B"}}},
      {",,,", ',', {{"", ""}, {"", ""}}},
      {"", ',', {{"", ""}}},
      {"P7   2500.10 4100.20", ' ', {{"P7", "  2500.10 4100.20"}, {"2500.10", "4100.20"}, {"4100.20", "4100.20"}}},
      {"  B7   4512.300", ' ', {{"B7", "  4512.300"}, {"4512.300", "4512.300"}}},
      {"A,,", ',', {{"A", ","}, {"", ""}}},
      {"B2 ,1.3", ',', {{"B2 ", "1.3"}}},
      {"a\tb c", ' ', {{"a\tb", "c"}}},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    for (const auto& [field, rest] : c.calls) {
      EXPECT_EQ(NextField(line, c.sep), field) << "line '" << c.line << "'";
      EXPECT_EQ(line, rest) << "line '" << c.line << "'";
    }
  }
}

TEST(NextField, TellsWhenNoSeparatorWasLeft) {
  std::string line = "A1,1.5";
  bool last = true;
  EXPECT_EQ(NextField(line, ',', last), "A1");
  EXPECT_FALSE(last);
  EXPECT_EQ(NextField(line, ',', last), "1.5");
  EXPECT_TRUE(last);
  // A field followed by its separator alone leaves an empty line: not last yet.
  line = "A1,";
  EXPECT_EQ(NextField(line, ',', last), "A1");
  EXPECT_FALSE(last);
  EXPECT_EQ(NextField(line, ',', last), "");
  EXPECT_TRUE(last);
  // "A,A" leaves "A" behind, as the last field would, but a separator was found.
  line = "A,A";
  EXPECT_EQ(NextField(line, ',', last), "A");
  EXPECT_FALSE(last);
}

TEST(RemoveChar, RemovesEveryOccurrence) {
  EXPECT_EQ(RemoveChar(" 12 3.5 ", ' '), "123.5");
  EXPECT_EQ(RemoveChar("   ", ' '), "");
  EXPECT_EQ(RemoveChar("a,b,,c", ','), "abc");
  EXPECT_EQ(RemoveChar("", ' '), "");
}

TEST(Network, FindsWholeNamesWithCase) {
  Network net;
  EXPECT_EQ(net.Find(""), NOT_FOUND);  // empty table
  EXPECT_EQ(net.Add("p1"), 0);
  EXPECT_EQ(net.Add("P1 "), 1);
  EXPECT_EQ(net.Add(""), 2);
  EXPECT_EQ(net.Add("P10"), 3);
  EXPECT_EQ(net.Count(), 4);
  EXPECT_EQ(net.Find("P1"), NOT_FOUND);
  EXPECT_EQ(net.Find("p1"), 0);
  EXPECT_EQ(net.Find("P1 "), 1);
  EXPECT_EQ(net.Find(""), 2);
  EXPECT_EQ(net.Find("P10"), 3);
  EXPECT_EQ(net[3].name, "P10");
  EXPECT_EQ(net[3].x, NO_VALUE);

  ModuleState state;
  EXPECT_EQ(state.LastStationIndex(), -1);
  state.network = net;
  EXPECT_EQ(state.LastStationIndex(), 3);
}

// A station set up twice has two setups with unknowns of their own: the
// first setup's orientation is the point's third unknown, the others follow
// all points'. Measurements keep field-book order overall, target order
// within a setup (repeats in field-book order), and station, setup and
// field-book order by target.
TEST(Network, KeepsSetupsAndMeasurementsInTheirOrders) {
  Network net;
  for (const char* name : {"A", "B", "C", "D"}) net.Add(name);
  const int32_t a1 = net.AddSetup(0, 1, 1.5);
  const int32_t c1 = net.AddSetup(2, 10, NO_VALUE);
  const int32_t a2 = net.AddSetup(0, 20, 1.6);
  auto measure = [&](int32_t setup, int32_t point, int32_t line) {
    Measurement m;
    m.setup = setup;
    m.point = point;
    m.line = line;
    m.direction = line;
    return net.AddMeasurement(m);
  };
  const int32_t m0 = measure(a1, 3, 2);
  const int32_t m1 = measure(a1, 1, 4);
  const int32_t m2 = measure(a1, 3, 6);
  const int32_t m3 = measure(c1, 3, 12);
  const int32_t m4 = measure(a2, 3, 22);

  EXPECT_EQ(net.SetupCount(), 3);
  EXPECT_EQ(std::vector<int32_t>(net.SetupsOf(0).begin(), net.SetupsOf(0).end()), std::vector<int32_t>({a1, a2}));
  EXPECT_TRUE(net.SetupsOf(1).empty());
  EXPECT_EQ(OrientationUnknown(net, a1), 2);
  EXPECT_EQ(OrientationUnknown(net, c1), 3 * 2 + 2);
  EXPECT_EQ(OrientationUnknown(net, a2), 3 * 4);
  EXPECT_EQ(net.ExtraSetupCount(), 1);

  const auto row = net.MeasurementsOf(a1);
  EXPECT_EQ(std::vector<int32_t>(row.begin(), row.end()), std::vector<int32_t>({m1, m0, m2}));
  const auto column = net.SightingsOf(3);
  EXPECT_EQ(std::vector<int32_t>(column.begin(), column.end()), std::vector<int32_t>({m0, m2, m4, m3}));
  EXPECT_EQ(net.MeasurementAt(m3).line, 12);
  EXPECT_TRUE(net.Measured(0, 3));
  EXPECT_TRUE(net.Measured(2, 3));
  EXPECT_FALSE(net.Measured(3, 0));
  EXPECT_FALSE(net.Measured(2, 1));
}

}  // namespace
}  // namespace geo
