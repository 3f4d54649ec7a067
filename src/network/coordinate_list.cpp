#include "network/coordinate_list.h"

#include "network/line_fields.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

Reper ParseCoordinateLine(const std::string& line) {
  LineFields fields(line, ' ');
  Reper r;
  r.name = fields.Name();
  // A coordinate the line does not have stays without value.
  double v;
  if (fields.Number(v)) {
    r.x = v;
    if (fields.Number(v)) {
      r.y = v;
      if (fields.Number(v)) r.z = v;
    }
  }
  return r;
}

std::vector<Reper> ReadCoordinateList(const std::string& fileName) {
  std::vector<Reper> lines;
  TextFile file;
  file.OpenRead(fileName);
  do {
    lines.push_back(ParseCoordinateLine(file.ReadLine()));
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
