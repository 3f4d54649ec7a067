/*
 * Reads and writes plain coordinate lists: one point per line, name then x, y and an optional z.
 * LoadCurrentCoordinates first compares a ListDigest of the file with the digest recorded when the
 * list was written. Only on a mismatch does it parse every line with ParseCoordinateLine and copy
 * the coordinates onto the network's stations. ListDigest hashes each line with CR LF added, the
 * same way OfFile does for the file. CoordinateLine and AsListed write and round values as a list
 * holds them.
 */
#include "network/coordinate_list.h"

#include <cmath>
#include <filesystem>

#include "network/line_fields.h"
#include "textfile/errors.h"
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
  // Tabs become blanks in a local copy that line then points into; the copy lives to the end of
  // the function, as long as fields reads from it.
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
  // Reports the field just read, so it is called right after each Required or Next; a magnitude of
  // exactly 1e8 passes, only larger ones fail.
  const auto checked = [&fields](double v, const char* what) {
    if (std::fabs(v) > kLargestCoordinate) {
      fields.Fail(std::string("Coordonata ") + what + " " + fields.LastText() + " depaseste 100000000 m.");
    }
    return v;
  };
  r.x = checked(fields.Required("x", kLineHolds), "x");
  r.y = checked(fields.Required("y", kLineHolds), "y");
  double z;
  // Without a fourth field, r.z keeps its default.
  if (fields.Next(z, "z")) r.z = checked(z, "z");
  return r;
}

std::vector<Reper> ReadCoordinateList(const std::string& fileName) {
  std::vector<Reper> lines;
  TextFile file;
  file.OpenRead(fileName);
  int32_t number = 0;
  // Each line is parsed as it is read, so the first bad line stops the read with its number.
  do {
    lines.push_back(ParseCoordinateLine(file.ReadLine(), fileName, ++number));
  } while (!file.Eof());
  file.Close();
  return lines;
}

ListReading LoadCurrentCoordinates(Network& network, const std::string& fileName, const std::string& writtenDigest) {
  ListReading reading;
  reading.digest = ListDigest::OfFile(fileName);
  // An unchanged file leaves the network as it is, and edited stays false.
  if (reading.digest == writtenDigest) return reading;
  reading.edited = true;
  // One flag per station: a name listed twice is copied twice, the later line winning, and the
  // station still counts once.
  std::vector<char> listed(static_cast<size_t>(network.Count()), 0);
  int32_t number = 0;
  for (const Reper& r : ReadCoordinateList(fileName)) {
    ++number;
    const int32_t s = network.Find(r.name);
    // Names that the network does not hold are passed over.
    if (s == NOT_FOUND) continue;
    Statie& station = network[s];
    station.x = r.x;
    station.y = r.y;
    station.z = r.z;
    listed[static_cast<size_t>(s)] = 1;
  }
  for (int32_t s = 0; s < network.Count(); ++s) {
    if (listed[static_cast<size_t>(s)] != 0) continue;
    throw RunError(kInvalidInput, fileName, 0,
                   "Punctul " + network[s].name +
                       " al retelei lipseste din lista de coordonate; fiecare punct are o linie: numele, x, y, z "
                       "(-9999 unde nu are valoare).");
  }
  return reading;
}

std::string EditedListLine(const std::string& fileName) {
  // Only the file's own name, without its directories.
  return "Lista de coordonate " + std::filesystem::path(fileName).filename().string() +
         " a fost modificata dupa ce programul a scris-o; calculul porneste de la coordonatele ei.";
}

void ListDigest::Add(std::string_view bytes) {
  // FNV-1a: each byte is XORed in before the multiply by the 64-bit FNV prime.
  for (unsigned char c : bytes) {
    hash_ ^= c;
    hash_ *= 1099511628211ull;
  }
  size_ += bytes.size();
}

void ListDigest::AddLine(std::string_view line) {
  Add(line);
  Add("\r\n");
}

std::string ListDigest::Value() const { return std::to_string(hash_) + ":" + std::to_string(size_); }

std::string ListDigest::OfFile(const std::string& fileName) {
  TextFile file;
  file.OpenRead(fileName);
  // Line by line: the lines the program wrote, each with its CR LF.
  ListDigest digest;
  // An empty file still yields one empty line, so its digest counts 2 bytes.
  do {
    digest.AddLine(file.ReadLine());
  } while (!file.Eof());
  file.Close();
  return digest.Value();
}

// Formats with the list's decimals and reads the text back, e.g. 1234.56789 at 3 decimals gives
// 1234.568, the value a later read of the list would see.
double AsListed(double value, int decimals) { return TextToNumber(FormatFixed(value, 0, decimals)); }

std::string CoordinateLine(const std::string& name, double x, double y, double z, int decimals) {
  std::string line = name;
  line += "  ";
  AppendFixed(line, x, 7, decimals);
  line += "  ";
  AppendFixed(line, y, 7, decimals);
  line += "  ";
  // z is written as given, so a z without value appears as the NO_VALUE number itself.
  AppendFixed(line, z, 7, decimals);
  return line;
}

}  // namespace geo
