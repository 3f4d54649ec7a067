/*
 * Reads a total-station field book in two passes. The first pass splits each line into its
 * 8-character tag and the comma-separated rest. It checks the fields each tag calls for through
 * CheckedFields and notes unknown tags. The second pass collects the names the network's records
 * give, then walks the lines, pairing each sighting with the following line as its measurement and
 * recording events. Warnings mark sightings and measurements that cannot be paired. A side shot to
 * a point outside that name set does not consume the next line, so that line is walked again on
 * its own.
 */
#include "network/field_book.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_set>

#include "network/line_fields.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// The tag is compared with its case and trailing blanks, so "stn     ", or "STN" padded with
// anything but blanks, falls through to kOther.
Record RecordOf(std::string_view t) {
  if (t == tag::kSetup) return Record::kSetup;
  if (t == tag::kBacksightPoint) return Record::kBacksightPoint;
  if (t == tag::kBacksight) return Record::kBacksight;
  if (t == tag::kForesight) return Record::kForesight;
  if (t == tag::kSideShot) return Record::kSideShot;
  if (t == tag::kSlopeDistance) return Record::kSlopeDistance;
  if (t == tag::kHorizontalDistance) return Record::kHorizontalDistance;
  if (t == tag::kAnglesOnly) return Record::kAnglesOnly;
  return Record::kOther;
}

// What each record holds, for the errors.
constexpr const char* kSetupHolds = "o inregistrare STN are numele punctului si inaltimea instrumentului";
constexpr const char* kSightingHolds = "o viza (BS, FS, SS) are numele punctului si inaltimea semnalului";
constexpr const char* kDistanceHolds = "o inregistrare SD sau HD are directia, unghiul zenital si distanta";
constexpr const char* kAnglesHolds = "o inregistrare HV are directia si unghiul zenital";

constexpr double kLongestDistance = 100000.0;  // m
constexpr double kHighestSignal = 100.0;       // m, instrument or target above the point

// An absent height (NO_VALUE) passes; a present one must lie within 100 m either way, 100 itself
// included.
double Height(CheckedFields& fields, const char* what) {
  const double h = fields.Number(what);
  if (h != NO_VALUE && std::fabs(h) > kHighestSignal) {
    fields.Fail(std::string("Inaltimea ") + what + " " + fields.LastText() + " depaseste 100 m.");
  }
  return h;
}

// An angle just read, within one turn.
double InTurn(const CheckedFields& fields, double a, const char* what) {
  // Written as a negated range so that a NaN fails as well.
  if (!(a >= 0 && a <= 400)) {
    fields.Fail(std::string("Valoarea ") + fields.LastText() + " (" + what + ") este in afara intervalului 0..400 g.");
  }
  return a;
}

double Angle(CheckedFields& fields, const char* what, const char* holds) {
  return InTurn(fields, fields.Required(what, holds), what);
}

FieldLine ParseLine(std::string_view t, std::string_view rest, int32_t number, const std::string& file) {
  FieldLine line;
  line.record = RecordOf(t);
  line.number = number;
  CheckedFields fields(rest, ',', file, number);
  switch (line.record) {
    case Record::kSetup:
      fields.AtMost(2, kSetupHolds);
      line.name = fields.Name();
      line.height = Height(fields, "instrumentului");
      break;
    // Only the name is read; no field count is checked for this record.
    case Record::kBacksightPoint:
      line.name = fields.Name();
      break;
    case Record::kBacksight:
    case Record::kForesight:
    case Record::kSideShot:
      fields.AtMost(2, kSightingHolds);
      line.name = fields.Name();
      line.height = Height(fields, "semnalului");
      if (line.height == 0) line.height = NO_VALUE;  // a target height of 0 means none
      break;
    case Record::kSlopeDistance:
    case Record::kHorizontalDistance:
      fields.AtMost(3, kDistanceHolds);
      line.direction = Angle(fields, "directia", kDistanceHolds);
      line.zenith = Angle(fields, "unghiul zenital", kDistanceHolds);
      line.distance = fields.Required("distanta", kDistanceHolds);
      // Negated so that a NaN fails too; 100000 m passes, 0 does not.
      if (!(line.distance > 0 && line.distance <= kLongestDistance)) {
        fields.Fail("Distanta " + fields.LastText() + " trebuie sa fie mai mare decat 0 si cel mult 100000 m.");
      }
      // A vertical sight has no horizontal distance.
      if (line.zenith == 0 || line.zenith == 200 || line.zenith == 400) {
        fields.Fail("Unghiul zenital " + FormatFixed(line.zenith, 0, 0) +
                    " g (viza verticala) nu se poate folosi cu o distanta.");
      }
      break;
    case Record::kAnglesOnly:
      fields.AtMost(2, kAnglesHolds);
      line.direction = Angle(fields, "directia", kAnglesHolds);
      // The zenith angle of HV is optional; only when present is it held to 0..400 g.
      line.zenith = fields.Number("unghiul zenital");
      if (line.zenith != NO_VALUE) InTurn(fields, line.zenith, "unghiul zenital");
      break;
    case Record::kOther:
      break;
  }
  return line;
}

// An empty text counts as blank.
bool Blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// The tag as the user wrote it, for a warning.
std::string TagText(std::string_view t) {
  // A tag of only blanks gives an empty text.
  const size_t end = t.find_last_not_of(' ');
  return std::string(t.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

FieldBook ReadFieldBook(const std::string& fileName) {
  FieldBook book;
  book.fileName = fileName;
  TextFile file;
  file.OpenRead(fileName);
  int32_t number = 0;
  try {
    do {
      // The tag is the line's first 8 characters; the rest of the line holds the fields.
      const std::string t = file.ReadField(8);
      const std::string rest = file.ReadLine();
      book.lines.push_back(ParseLine(t, rest, ++number, fileName));
      // A wholly blank line is kOther too, but no warning is given for it.
      if (book.lines.back().record == Record::kOther && !(Blank(t) && Blank(rest))) {
        book.warnings.push_back({number, "inregistrarea " + QuotedField(TagText(t)) +
                                             " nu este cunoscuta si a fost ignorata (etichetele sunt STN, BKB, BS, "
                                             "FS, SS, SD, HD, HV, scrise cu majuscule pe 8 caractere)."});
      }
    } while (!file.Eof());
  } catch (const std::bad_alloc&) {
    // number is the last line counted, so the error points at where memory ran out.
    throw RunError(kOutOfMemory, fileName, number, "Fisierul nu incape in memorie (citit pana la aceasta linie).");
  }
  file.Close();

  // Names of STN, BKB, BS and FS lines only; a point that only SS lines name is outside the
  // network.
  std::unordered_set<std::string> network;
  for (const FieldLine& line : book.lines) {
    if (line.NamesStation()) network.insert(line.name);
  }
  const auto count = static_cast<int32_t>(book.lines.size());
  bool setUp = false;
  bool afterDetail = false;  // the line follows a side shot of a point outside the network
  for (int32_t i = 0; i < count; ++i) {
    const FieldLine& line = book.lines[static_cast<size_t>(i)];
    // measured carries over one turn only: it lets the line right after a detail side shot through
    // as that shot's measurement without a warning.
    const bool measured = afterDetail;
    afterDetail = false;
    if (line.IsSighting()) {
      // The event is recorded even when a warning follows; -1 marks a sighting on the last line.
      book.events.push_back({i, i + 1 < count ? i + 1 : -1});
      const bool detail = line.record == Record::kSideShot && !network.contains(line.name);
      const FieldLine* next = i + 1 < count ? &book.lines[static_cast<size_t>(i) + 1] : nullptr;
      // Only an STN sets this; a BKB before the first STN does not count.
      if (!setUp) {
        book.warnings.push_back(
            {line.number, "viza catre " + line.name + " este inainte de prima statie (STN) si a fost ignorata."});
      } else if (next == nullptr || !next->IsMeasurement()) {
        std::string text = "viza catre " + line.name + " nu este urmata de o masuratoare (SD, HD sau HV)";
        // When the next line is consumed (no detail), the warning names both, e.g. FS P1 followed
        // by STN: the STN line is skipped with it.
        text += next != nullptr && !detail ? "; ea si linia urmatoare au fost ignorate." : " si a fost ignorata.";
        book.warnings.push_back({line.number, std::move(text)});
      }
      // For a detail side shot the next line is not skipped: after SS X9 then FS P2, FS P2 is
      // still visited as its own sighting.
      if (!detail) ++i;  // the line after the sighting is taken
      afterDetail = detail;
    } else if (line.record == Record::kSetup || line.record == Record::kBacksightPoint) {
      book.events.push_back({i, -1});
      setUp = setUp || line.record == Record::kSetup;
    } else if (line.IsMeasurement() && !measured) {
      book.warnings.push_back({line.number, "masuratoarea nu urmeaza unei vize (BS, FS sau SS) si a fost ignorata."});
    }
  }
  // The unknown tags were noted while reading: all in line order.
  std::stable_sort(book.warnings.begin(), book.warnings.end(),
                   [](const FieldBookWarning& a, const FieldBookWarning& b) { return a.line < b.line; });
  return book;
}

}  // namespace geo
