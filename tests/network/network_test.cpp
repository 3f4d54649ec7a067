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

// Cells exist only for measured pairs; rows and columns stay in index order
// whatever order the cells were measured in, and a cell measured again is
// the same cell.
TEST(Network, KeepsTheMeasuredCellsInIndexOrder) {
  Network net;
  for (const char* name : {"A", "B", "C", "D"}) net.Add(name);
  net.Measure(2, 3).direction = 23;
  net.Measure(2, 0).direction = 20;
  net.Measure(0, 3).direction = 3;
  net.Measure(1, 3).direction = 13;
  net.Measure(2, 2).zenith = 100;
  net.Measure(2, 0).zenith = 99;
  EXPECT_EQ(net.Link(0, 1), nullptr);
  EXPECT_EQ(net.Link(3, 2), nullptr);
  ASSERT_NE(net.Link(2, 0), nullptr);
  EXPECT_EQ(net.Link(2, 0)->direction, 20);
  EXPECT_EQ(net.Link(2, 0)->zenith, 99);
  EXPECT_EQ(net.Link(2, 0)->distance, NO_VALUE);
  EXPECT_EQ(net.Link(2, 0)->directionCorrection, 0.0);
  std::vector<int32_t> row;
  for (const LinkCell& c : net.Row(2)) row.push_back(c.point);
  EXPECT_EQ(row, std::vector<int32_t>({0, 2, 3}));
  EXPECT_EQ(net.Column(3), std::vector<int32_t>({0, 1, 2}));
  EXPECT_EQ(net.Column(0), std::vector<int32_t>({2}));
  EXPECT_TRUE(net.Column(1).empty());
  EXPECT_TRUE(net.Row(3).empty());
}

}  // namespace
}  // namespace geo
