#include "network/coordinate_list.h"

#include <cmath>

#include "network/line_fields.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr double kLargestCoordinate = 1e8;  // m
constexpr const char* kLineHolds =
    "o linie are numele punctului, x, y si, daca se cunoaste, z, despartite prin spatii";

}  // namespace

Reper ParseCoordinateLine(std::string_view line, const std::string& fileName, int32_t number) {
  std::string blanks;
  if (line.find('\t') != std::string_view::npos) {
    blanks.assign(line);
    for (char& c : blanks) {
      if (c == '\t') c = ' ';
    }
    line = blanks;
  }
  CheckedFields fields(line, ' ', fileName, number);
  Reper r;
  r.name = fields.Name(true);
  if (r.name.empty()) return r;  // an empty line names no point
  // A blank inside a number ("256 .031") would make it two.
  fields.AtMost(3, kLineHolds);
  const auto checked = [&fields](double v, const char* what) {
    if (std::fabs(v) > kLargestCoordinate) {
      fields.Fail(std::string("Coordonata ") + what + " " + fields.LastText() + " depaseste 100000000 m.");
    }
    return v;
  };
  r.x = checked(fields.Required("x", kLineHolds), "x");
  r.y = checked(fields.Required("y", kLineHolds), "y");
  double z;
  if (fields.Next(z, "z")) r.z = checked(z, "z");
  return r;
}

std::vector<Reper> ReadCoordinateList(const std::string& fileName) {
  std::vector<Reper> lines;
  TextFile file;
  file.OpenRead(fileName);
  int32_t number = 0;
  do {
    lines.push_back(ParseCoordinateLine(file.ReadLine(), fileName, ++number));
  } while (!file.Eof());
  file.Close();
  return lines;
}

void LoadCoordinateList(Network& network, const std::string& fileName) {
  for (const Reper& r : ReadCoordinateList(fileName)) {
    const int32_t s = network.Find(r.name);
    if (s == NOT_FOUND) continue;
    Statie& station = network[s];
    station.x = r.x;
    station.y = r.y;
    station.z = r.z;
  }
}

Network CurrentNetwork(const ModuleState& state) {
  Network current = state.network;
  LoadCoordinateList(current, MakeFileName(state.baseName, ".PRO"));
  return current;
}

std::string CoordinateLine(const std::string& name, double x, double y, double z, int decimals) {
  std::string line = name;
  line += "  ";
  AppendFixed(line, x, 7, decimals);
  line += "  ";
  AppendFixed(line, y, 7, decimals);
  line += "  ";
  AppendFixed(line, z, 7, decimals);
  return line;
}

}  // namespace geo
