#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/model.h"
#include "network/module_state.h"
#include "network/network.h"

namespace geo {

// A coordinate list (<base>.REP, <base>.PRO, ...): per line a name, x, y and
// an optional z (NO_VALUE without), separated by blanks or tabs (a
// spreadsheet's export); an empty line names no point. A line with more or
// fewer fields, and a coordinate that is not a number or is over 100000000 m
// either way, is an error naming the file (fileName), the line (number) and
// the field.
Reper ParseCoordinateLine(std::string_view line, const std::string& fileName, int32_t number);
// Every line of the list, the k-th line at index k - 1. A line is read before
// the end is tested, so an empty file gives one empty line.
std::vector<Reper> ReadCoordinateList(const std::string& fileName);
// The coordinate list <base>.PRO as an iteration starts from it. Unchanged
// since the program wrote it (digest, see ListDigest), the network holds its
// values already and nothing is read beyond the digest; changed (a hand
// edit), every line is read strictly and every point of the network must be
// in it: a line that cannot be read, or a point missing, is an error naming
// the file and the line or the point. Lines of other names are passed over.
// Returns whether the list was taken as edited, and its digest.
struct ListReading {
  bool edited = false;
  std::string digest;
};
ListReading LoadCurrentCoordinates(Network& network, const std::string& fileName, const std::string& writtenDigest);

// The report's line that says a computation took an edited list.
std::string EditedListLine(const std::string& fileName);

// What a coordinate list's lines add up to, to tell whether the file is the
// one the program wrote: FNV-1a over the lines with their CR LF, and the
// count of those bytes.
class ListDigest {
 public:
  void Add(std::string_view bytes);
  // A line as TextFile writes it: the text and CR LF.
  void AddLine(std::string_view line);
  std::string Value() const;
  // The digest of a file's lines (RunError when it cannot be read).
  static std::string OfFile(const std::string& fileName);

 private:
  uint64_t hash_ = 14695981039346656037ull;
  uint64_t size_ = 0;
};

// A coordinate as a list with `decimals` decimals gives it back when read.
double AsListed(double value, int decimals);

// One line of a coordinate list: the name, then x, y and z, each (7, decimals),
// two blanks apart.
std::string CoordinateLine(const std::string& name, double x, double y, double z, int decimals);

}  // namespace geo
