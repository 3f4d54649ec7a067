#include "network/coordinate_list.h"

#include <cmath>

#include "network/line_fields.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr double kLargestCoordinate = 1e8;  // m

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
  // A coordinate the line does not have stays without value, and so do the
  // ones after it.
  double* const coordinates[] = {&r.x, &r.y, &r.z};
  const char* const names[] = {"x", "y", "z"};
  for (size_t k = 0; k < 3; ++k) {
    double v;
    if (!fields.Next(v, names[k])) break;
    if (std::fabs(v) > kLargestCoordinate) {
      fields.Fail(std::string("Coordonata ") + names[k] + " " + fields.LastText() + " depaseste 100000000 m.");
    }
    *coordinates[k] = v;
  }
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
