/*
 * Checks the line-splitting helpers and the station and link tables kept in ModuleState. NextField
 * is called again and again on one string, each call cutting a field off its front, so the cases
 * give the expected results call by call. AddStation appends a station and FindStation looks names
 * up, and both depend on lastStationIndex, which ResetStations sets to -1. ResetLinks then resizes
 * the links table to the number of stations.
 */
#include "network/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace geo {
namespace {

// One string split call after call, with the same separator passed to every call.
struct NextFieldCase {
  std::string line;
  char sep;
  // Successive fields and what is left of the line after each call.
  std::vector<std::pair<std::string, std::string>> calls;
};

TEST(NextField, TakesFieldsOffTheFront) {
  // Leading separators are skipped, so ",,B" yields "B". Once no separator is left, the remaining
  // text is returned and the line is left as it is, which is why the last field repeats. A space
  // separator splits on spaces only, so the tab stays inside "a\tb".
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
    // Each call changes line, so the rest expected after one step is the input to the next step.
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

// Names match only when they are equal byte for byte, so "P1" finds neither "p1" nor "P1 ". The
// empty name is a valid entry.
TEST(FindStation, ComparesWholeNamesWithCase) {
  ModuleState state;
  ResetStations(state);
  EXPECT_EQ(state.lastStationIndex, -1);
  EXPECT_EQ(FindStation(state, ""), NOT_FOUND);  // empty table
  EXPECT_EQ(AddStation(state, "p1"), 0);
  EXPECT_EQ(AddStation(state, "P1 "), 1);
  EXPECT_EQ(AddStation(state, ""), 2);
  EXPECT_EQ(AddStation(state, "P10"), 3);
  EXPECT_EQ(state.lastStationIndex, 3);
  EXPECT_EQ(FindStation(state, "P1"), NOT_FOUND);
  EXPECT_EQ(FindStation(state, "p1"), 0);
  EXPECT_EQ(FindStation(state, "P1 "), 1);
  EXPECT_EQ(FindStation(state, ""), 2);
  EXPECT_EQ(FindStation(state, "P10"), 3);
  ResetStations(state);
  EXPECT_EQ(FindStation(state, "p1"), NOT_FOUND);
}

// The stations vector is filled directly, so lastStationIndex has to be set by hand. "A" sits at
// both 0 and 2, and the lookup returns the lower index.
TEST(FindStation, AnswersTheFirstOfEqualNamesAlsoInATableBuiltByHand) {
  ModuleState state;
  for (const char* name : {"A", "B", "A"}) {
    Statie s;
    s.name = name;
    state.stations.push_back(s);
  }
  state.lastStationIndex = 2;
  EXPECT_EQ(FindStation(state, "A"), 0);
  EXPECT_EQ(FindStation(state, "B"), 1);
  // Only entries up to lastStationIndex count.
  state.lastStationIndex = 0;
  EXPECT_EQ(FindStation(state, "B"), NOT_FOUND);
}

TEST(ResetLinks, SizesTheTableWithCreatedCells) {
  ModuleState state;
  ResetStations(state);
  ResetLinks(state);
  EXPECT_TRUE(state.links.empty());
  for (const char* name : {"A", "B", "C"}) AddStation(state, name);
  // The table is made too large and one cell is set, so the reset has to both shrink it to 3 by 3
  // and clear that direction.
  state.links.assign(5, std::vector<Legaturi>(5));
  state.links[1][2].direction = 12.5;
  ResetLinks(state);
  ASSERT_EQ(state.links.size(), 3u);
  for (const auto& row : state.links) {
    ASSERT_EQ(row.size(), 3u);
    for (const Legaturi& c : row) {
      EXPECT_EQ(c.direction, NO_VALUE);
      EXPECT_EQ(c.zenith, NO_VALUE);
      EXPECT_EQ(c.distance, NO_VALUE);
      EXPECT_EQ(c.targetHeight, NO_VALUE);
      EXPECT_EQ(c.directionCorrection, 0.0);
      EXPECT_EQ(c.distanceCorrection, 0.0);
      EXPECT_EQ(c.heightDiffCorrection, 0.0);
    }
  }
  const Statie created;
  EXPECT_EQ(created.isControl, 0);
  EXPECT_EQ(created.x, NO_VALUE);
  EXPECT_EQ(created.orientation, NO_VALUE);
  EXPECT_EQ(created.dz, 0.0);
}

}  // namespace
}  // namespace geo
