/*
 * Reads a Leica GSI download line by line, turns its blocks into setups and their measurements,
 * and writes a field book, an import report and, when asked, the stations' coordinates.
 * ReadGsiDownload parses each line with ParseGsiBlock and passes every block that has words to a
 * Converter. The Converter sorts each block into a measurement, a setup or a skipped block, and
 * fills one GsiDownload that the writers then only read. The Converter carries the current line
 * and the last reflector height from block to block, so blocks must be added in file order and
 * Finish must be called once at the end. ImportGsi first refuses output names that are the input
 * file, then writes every file through one OutputFiles and commits them only after the last file
 * is written.
 */
#include "network/gsi_import.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "network/coordinate_list.h"
#include "network/field_book.h"
#include "network/line_fields.h"
#include "network/model.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/output_files.h"
#include "textfile/report_text.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// The words the field book takes.
constexpr int32_t kPointNumber = 11;
constexpr int32_t kHorizontalAngle = 21;
constexpr int32_t kVerticalAngle = 22;
constexpr int32_t kSlopeDistance = 31;
constexpr int32_t kHorizontalDistance = 32;
// Word 84 is the east coordinate and is stored in GsiSetup::y, and 85 (north) in x, as the
// header's x-north convention needs.
constexpr int32_t kStationEast = 84;
constexpr int32_t kStationNorth = 85;
constexpr int32_t kStationHeight = 86;
constexpr int32_t kTargetHeight = 87;
constexpr int32_t kInstrumentHeight = 88;

// What the field book's reader accepts.
constexpr double kLongestDistance = 100000.0;  // m
// Checked as an absolute value for both the target height (87) and the instrument height (88).
constexpr double kHighestSignal = 100.0;       // m
// Applied to x, y and z of each station in StationCoordinates, and not when a setup block is read.
constexpr double kLargestCoordinate = 1e8;     // m

struct WordLabel {
  int32_t index;
  const char* name;
};
constexpr WordLabel kWordNames[] = {
    {11, "numarul punctului"},
    {12, "numarul de serie al instrumentului"},
    {13, "tipul instrumentului"},
    {19, "data si ora"},
    {21, "unghiul orizontal"},
    {22, "unghiul vertical"},
    {25, "diferenta de unghi orizontal"},
    {31, "distanta inclinata"},
    {32, "distanta orizontala"},
    {33, "diferenta de nivel"},
    {41, "codul"},
    {51, "ppm si constanta prismei"},
    {58, "constanta prismei"},
    {59, "ppm"},
    {81, "estul tintei"},
    {82, "nordul tintei"},
    {83, "cota tintei"},
    {84, "estul statiei"},
    {85, "nordul statiei"},
    {86, "cota statiei"},
    {87, "inaltimea semnalului"},
    {88, "inaltimea instrumentului"},
};

// Searches the table first, so an exact entry wins over the ranges. For example, 41 gets the
// table's entry, 45 the code-information label, 75 the remark label and 90 the unknown label.
const char* WordName(int32_t index) {
  for (const WordLabel& w : kWordNames) {
    if (w.index == index) return w.name;
  }
  if (index >= 42 && index <= 49) return "informatia codului";
  if (index >= 71 && index <= 79) return "observatia sau atributul";
  return "necunoscut";
}

// Why a word of a block that was taken over is not.
const char* WhyUnused(int32_t index) {
  switch (index) {
    case 33:
    case 81:
    case 82:
    case 83:
      return "calculat de instrument din masuratori";
    case 51:
    case 58:
    case 59:
      return "distantele sunt deja corectate de instrument";
    default:
      return "nu intra in carnetul de teren";
  }
}

// 41 and its information words 42-49 inclusive. Used only to label blocks that have neither an
// angle nor a station word.
bool IsCode(int32_t index) { return index >= 41 && index <= 49; }

// Lists the indices in block order, with the singular label for a single word. For example, a
// block with words 41 and 42 gives "cuvintele 41, 42".
std::string Words(const GsiBlock& block) {
  std::string text = block.words.size() == 1 ? "cuvantul " : "cuvintele ";
  for (size_t k = 0; k < block.words.size(); ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(block.words[k].index);
  }
  return text;
}

// Writes with the word's own decimals, so reported values keep the instrument's resolution.
std::string Fixed(const GsiValue& v) { return FormatFixed(v.value, 0, v.decimals); }

std::string ShortName(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }

// Merges notes by exact text. The text holds the word index and the reason but not the line, so
// the same kind of note from many blocks becomes one entry: its count grows and it keeps the line
// of its first block.
void AddNote(std::vector<GsiNote>& notes, int32_t line, std::string text) {
  for (GsiNote& n : notes) {
    if (n.text == text) {
      ++n.count;
      return;
    }
  }
  notes.push_back({line, std::move(text), 1});
}

void SortNotes(std::vector<GsiNote>& notes) {
  // The sort is stable, so notes on the same line keep the order in which they were added.
  std::stable_sort(notes.begin(), notes.end(), [](const GsiNote& a, const GsiNote& b) { return a.line < b.line; });
}

// Turns the blocks, one by one, into setups and measurements.
class Converter {
 public:
  // Holds a reference to the download it fills, so the download must outlive the Converter.
  explicit Converter(GsiDownload& download) : d_(download) {}

  void Add(const GsiBlock& block) {
    // Set first so that Skip, Unused and Fail report this block's line.
    line_ = block.line;
    // Any word whose data are not 8 characters marks the download as GSI-16, so a file mixing both
    // formats sets both flags.
    for (const GsiWord& w : block.words) (w.data.size() == 8 ? d_.gsi8 : d_.gsi16) = true;
    for (size_t i = 0; i < block.words.size(); ++i) {
      for (size_t j = i + 1; j < block.words.size(); ++j) {
        // Compares every pair of words. A repeated index rejects the whole block before any value
        // is read.
        if (block.words[i].index == block.words[j].index) {
          Skip("cuvantul " + std::to_string(block.words[i].index) + " apare de doua ori in bloc");
          return;
        }
      }
    }
    // The order decides the kind: a block with an angle is a measurement even if it also holds
    // station words, and those words are then noted as unused.
    if (block.Find(kHorizontalAngle) != nullptr || block.Find(kVerticalAngle) != nullptr) {
      Measurement(block);
    } else if (block.Find(kStationEast) != nullptr || block.Find(kStationNorth) != nullptr ||
               block.Find(kStationHeight) != nullptr || block.Find(kInstrumentHeight) != nullptr) {
      Setup(block);
    } else if (std::any_of(block.words.begin(), block.words.end(), [](const GsiWord& w) { return IsCode(w.index); })) {
      Skip("bloc de cod (" + Words(block) + "): nu are masuratori");
    } else {
      Skip("bloc fara unghiuri si fara date de statie (" + Words(block) + ")");
    }
  }

  // Runs after every block, because a setup's instrument height can still come from a later
  // measurement block through Measurement.
  void Finish() {
    for (const GsiSetup& s : d_.setups) {
      if (!s.instrumentHeight) {
        AddNote(d_.notes, s.line,
                "cuvantul 88 (inaltimea instrumentului) lipseste din blocul statiei si din masuratorile ei: statie "
                "fara inaltimea instrumentului");
      }
    }
    SortNotes(d_.notes);
  }

 private:
  // Unlike AddNote, each skipped block gets its own entry with count 1 and is never merged.
  void Skip(std::string why) { d_.skipped.push_back({line_, std::move(why), 1}); }
  void Unused(const GsiWord& w, const std::string& why) {
    AddNote(d_.notes, line_, "cuvantul " + std::to_string(w.index) + " (" + WordName(w.index) + ") nefolosit: " + why);
  }
  [[noreturn]] void Fail(const GsiWord& w, const char* what, const std::string& why) const {
    // Throws kInvalidInput with the file, the current block's line and the quoted text of the
    // word.
    throw RunError(kInvalidInput, d_.fileName, line_,
                   "Cuvantul GSI " + QuotedField(w.text) + " (" + what + "): " + why);
  }

  GsiValue Angle(const GsiWord& w, const char* what) const {
    const GsiValue a = GsiAngle(w, what, d_.fileName, line_);
    // GsiAngle has already converted degrees and mil to grads, so every unit is checked against
    // 0..400 g. The negated test also rejects a NaN.
    if (!(a.value >= 0 && a.value <= 400)) Fail(w, what, Fixed(a) + " g este in afara intervalului 0..400 g.");
    return a;
  }
  GsiValue Height(const GsiWord& w, const char* what) const {
    const GsiValue h = GsiLength(w, what, d_.fileName, line_);
    // Compares the absolute value, so a negative height down to -100 m passes.
    if (std::fabs(h.value) > kHighestSignal) Fail(w, what, Fixed(h) + " m depaseste 100 m.");
    return h;
  }
  // A distance of 0 was not measured: none.
  std::optional<GsiValue> Distance(const GsiWord* w) {
    if (w == nullptr) return std::nullopt;
    const char* what = WordName(w->index);
    const GsiValue v = GsiLength(*w, what, d_.fileName, line_);
    // A negative distance or one over 100000 m stops the reading, while exactly 0 is let through
    // to the next check.
    if (v.value < 0 || v.value > kLongestDistance) {
      Fail(*w, what, Fixed(v) + " m; distanta trebuie sa fie mai mare decat 0 si cel mult 100000 m.");
    }
    // A zero distance is noted and dropped. A block with a slope distance of 0 and a valid
    // horizontal distance therefore uses the horizontal one.
    if (v.value == 0) {
      Unused(*w, "valoarea 0, distanta nemasurata");
      return std::nullopt;
    }
    return v;
  }

  void Measurement(const GsiBlock& block) {
    const GsiWord* hz = block.Find(kHorizontalAngle);
    const GsiWord* v = block.Find(kVerticalAngle);
    const GsiWord* point = block.Find(kPointNumber);
    // These skips happen before any value is read, so a block without 21 or 11 is skipped without
    // its other words being checked.
    if (hz == nullptr) return Skip("masuratoare fara unghiul orizontal (cuvantul 21)");
    if (point == nullptr) return Skip("masuratoare fara numarul punctului (cuvantul 11)");
    GsiMeasurement m;
    m.line = line_;
    m.target = GsiPointName(*point, d_.fileName, line_);
    // The target name is read before this check so the skip message can name it; a malformed point
    // number still stops the reading here.
    if (d_.setups.empty()) {
      return Skip("masuratoare catre " + m.target + " inainte de primul bloc de statie (cuvintele 84-88)");
    }
    m.direction = Angle(*hz, WordName(kHorizontalAngle));
    if (v != nullptr) m.zenith = Angle(*v, WordName(kVerticalAngle));

    const GsiWord* slopeWord = block.Find(kSlopeDistance);
    const GsiWord* levelWord = block.Find(kHorizontalDistance);
    // Both distances are validated even when only one is used, so an invalid horizontal distance
    // stops the reading even though the block has a valid slope distance.
    const std::optional<GsiValue> slope = Distance(slopeWord);
    const std::optional<GsiValue> level = Distance(levelWord);
    const GsiWord* used = nullptr;
    // The slope distance is preferred; a horizontal distance in the same block is then only noted.
    if (slope) {
      m.distance = slope;
      used = slopeWord;
      if (level) Unused(*levelWord, "s-a folosit distanta inclinata (cuvantul 31) din acelasi bloc");
    } else if (level) {
      m.distance = level;
      m.horizontal = true;
      used = levelWord;
    }
    // A distance without a zenith angle is dropped and noted, so every measurement that keeps a
    // distance has a zenith.
    if (m.distance && !m.zenith) {
      Unused(*used, "fara unghiul vertical (cuvantul 22) distanta nu se poate folosi");
      m.distance.reset();
    }
    // m.distance is kept only with a zenith, so v is non-null here. A zenith of exactly 0 or 200 g
    // is a vertical sight and stops the reading.
    if (m.distance && (m.zenith->value == 0 || m.zenith->value == 200)) {
      Fail(*v, WordName(kVerticalAngle),
           Fixed(*m.zenith) + " g este o viza verticala, care nu se poate folosi cu o distanta.");
    }

    // A target height in the block becomes reflector_ for the blocks that follow. Without one, the
    // last height read is reused and noted; if none was read yet, the measurement has no height
    // and that is noted.
    if (const GsiWord* th = block.Find(kTargetHeight)) {
      reflector_ = Height(*th, WordName(kTargetHeight));
      m.targetHeight = reflector_;
    } else if (reflector_) {
      m.targetHeight = reflector_;
      AddNote(d_.notes, line_,
              "cuvantul 87 (inaltimea semnalului) lipseste: s-a luat inaltimea semnalului citita ultima");
    } else {
      AddNote(d_.notes, line_, "cuvantul 87 (inaltimea semnalului) lipseste: masuratoare fara inaltimea semnalului");
    }

    // Safe to take the last setup because an empty setup list was skipped above; this is the setup
    // the block belongs to.
    GsiSetup& setup = d_.setups.back();
    if (const GsiWord* ih = block.Find(kInstrumentHeight)) {
      const GsiValue h = Height(*ih, WordName(kInstrumentHeight));
      // Word 88 in a measurement fills a setup that lacks an instrument height. Later values are
      // compared with it: an equal value passes silently, and a different one is noted and
      // discarded.
      if (!setup.instrumentHeight) {
        setup.instrumentHeight = h;
      } else if (h.value != setup.instrumentHeight->value) {
        Unused(*ih, "difera de cea din blocul statiei, care a fost pastrata");
      }
    }
    // Words already handled above are passed over. Every other word, including station words 84-86
    // in a measurement block, is noted with its reason.
    for (const GsiWord& w : block.words) {
      switch (w.index) {
        case kPointNumber:
        case kHorizontalAngle:
        case kVerticalAngle:
        case kSlopeDistance:
        case kHorizontalDistance:
        case kTargetHeight:
        case kInstrumentHeight:
          break;
        default:
          Unused(w, WhyUnused(w.index));
      }
    }
    setup.measurements.push_back(std::move(m));
  }

  void Setup(const GsiBlock& block) {
    const GsiWord* point = block.Find(kPointNumber);
    // A setup block without a point number is skipped, and the measurements after it then go to
    // the previous setup.
    if (point == nullptr) return Skip("bloc de statie fara numarul punctului (cuvantul 11)");
    GsiSetup s;
    s.line = line_;
    s.station = GsiPointName(*point, d_.fileName, line_);
    for (const GsiWord& w : block.words) {
      switch (w.index) {
        case kPointNumber:
          break;
        case kStationEast:
          // Station coordinates are stored without a range check here; StationCoordinates checks
          // them only when coordinates are requested.
          s.y = GsiLength(w, WordName(w.index), d_.fileName, line_);
          break;
        case kStationNorth:
          s.x = GsiLength(w, WordName(w.index), d_.fileName, line_);
          break;
        case kStationHeight:
          s.z = GsiLength(w, WordName(w.index), d_.fileName, line_);
          break;
        // Word 87 here is not stored in the setup; it only sets reflector_ for the measurement
        // blocks that follow.
        case kTargetHeight:  // the reflector on the instrument when it was set up
          reflector_ = Height(w, WordName(w.index));
          break;
        case kInstrumentHeight:
          s.instrumentHeight = Height(w, WordName(w.index));
          break;
        default:
          Unused(w, WhyUnused(w.index));
      }
    }
    // From here on, measurement blocks attach to this setup until the next setup block.
    d_.setups.push_back(std::move(s));
  }

  GsiDownload& d_;
  int32_t line_ = 0;
  // Not reset by a new setup, so a height read under one setup carries into the next unless a
  // block replaces it.
  std::optional<GsiValue> reflector_;  // the target height read last
};

// The stations that share their plane position with another station, each
// group as "8 (linia 1), 10 (linia 32) au aceleasi coordonate, x ... y ...".
std::vector<std::string> SharedPositions(const GsiDownload& d) {
  using Position = std::pair<double, double>;
  // Groups by exact equality of north and east; the height is not considered. Setups missing
  // either coordinate are ignored.
  std::map<Position, std::vector<const GsiSetup*>> at;
  // A second setup of the same station at the same position is dropped, so only different stations
  // make a group.
  std::set<std::pair<Position, std::string>> named;  // a station set up twice at its position counts once
  // Keeps positions in the order they were first met, because the map would otherwise list them
  // sorted by value.
  std::vector<Position> order;
  for (const GsiSetup& s : d.setups) {
    if (!s.x || !s.y) continue;
    const Position p{s.x->value, s.y->value};
    if (!named.insert({p, s.station}).second) continue;
    std::vector<const GsiSetup*>& group = at[p];
    if (group.empty()) order.push_back(p);
    group.push_back(&s);
  }
  std::vector<std::string> shared;
  for (const auto& position : order) {
    const std::vector<const GsiSetup*>& group = at[position];
    // A position held by a single station is not shared.
    if (group.size() < 2) continue;
    // Enough names to find them by; a whole survey's would fill the box.
    constexpr size_t kNamed = 10;
    std::string text;
    // Names at most kNamed stations and then counts the rest. For example, 12 stations give ten
    // names followed by "si inca 2".
    for (size_t k = 0; k < group.size() && k < kNamed; ++k) {
      if (k > 0) text += ", ";
      text += group[k]->station + " (linia " + std::to_string(group[k]->line) + ")";
    }
    if (group.size() > kNamed) text += " si inca " + std::to_string(group.size() - kNamed);
    // Every member has the same x and y, so the first member's values stand for the group.
    text += " au aceleasi coordonate, x " + Fixed(*group.front()->x) + " y " + Fixed(*group.front()->y);
    shared.push_back(std::move(text));
  }
  return shared;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& p : parts) {
    if (!text.empty()) text += separator;
    text += p;
  }
  return text;
}

struct StationList {
  std::vector<Reper> stations;
  // The largest number of decimals among the written coordinates, so all lines of the .REP file
  // share one precision.
  int decimals = 0;
};

// The stations' coordinates, one line per station.
StationList StationCoordinates(GsiDownload& d) {
  // Any shared position refuses the whole list, since such coordinates belong to the instrument
  // rather than the points.
  const std::vector<std::string> shared = SharedPositions(d);
  if (!shared.empty()) {
    throw RunError(kInvalidInput, d.fileName, 0,
                   "Statiile " + Joined(shared, "; ") +
                       ": sunt coordonate puse de instrument, nu coordonatele punctelor. Importati fara "
                       "coordonatele statiilor.");
  }
  StationList list;
  std::map<std::string, const GsiSetup*> first;
  for (const GsiSetup& s : d.setups) {
    // A setup without x or y is left out and gets its own note via push_back, not merged through
    // AddNote. The notes are sorted later by ImportGsi.
    if (!s.x || !s.y) {
      d.notes.push_back(
          {s.line, "statia " + s.station + " nu are coordonate (cuvintele 84 si 85): nu este in lista coordonatelor"});
      continue;
    }
    const double z = s.z ? s.z->value : NO_VALUE;
    for (const double c : {s.x->value, s.y->value, z}) {
      if (std::fabs(c) > kLargestCoordinate) {
        throw RunError(kInvalidInput, d.fileName, s.line,
                       "Coordonatele statiei " + s.station + " depasesc 100000000 m.");
      }
    }
    // The first setup of each station is the one written. Later setups of that station must match
    // it exactly, including a missing height, or the reading stops; matching ones are skipped so
    // each station appears once.
    const auto [earlier, added] = first.emplace(s.station, &s);
    if (!added) {
      const GsiSetup& e = *earlier->second;
      if (e.x->value != s.x->value || e.y->value != s.y->value || (e.z ? e.z->value : NO_VALUE) != z) {
        throw RunError(kInvalidInput, d.fileName, s.line,
                       "Statia " + s.station + " are aici alte coordonate decat la linia " + std::to_string(e.line) +
                           "; un punct are o singura pozitie. Importati fara coordonatele statiilor.");
      }
      continue;
    }
    list.stations.push_back({s.station, s.x->value, s.y->value, z});
    // A missing height adds 0 to the maximum, so it never raises the precision.
    list.decimals = std::max({list.decimals, s.x->decimals, s.y->decimals, s.z ? s.z->decimals : 0});
  }
  // Stops the import when no setup has both x and y, even though measurements exist.
  if (list.stations.empty()) {
    throw RunError(kInvalidInput, d.fileName, 0,
                   "Niciun bloc de statie nu are coordonate (cuvintele 84 si 85). Importati fara coordonatele "
                   "statiilor.");
  }
  return list;
}

void AppendValue(std::string& line, const GsiValue& v) { AppendFixed(line, v.value, 0, v.decimals); }

// Every setup gets an STN line, even one without measurements; the instrument height follows a
// comma only when it is known.
void WriteFieldBook(const GsiDownload& d, TextFile& raw) {
  std::string line;
  for (const GsiSetup& s : d.setups) {
    line.assign(tag::kSetup);
    line += s.station;
    if (s.instrumentHeight) {
      line += ',';
      AppendValue(line, *s.instrumentHeight);
    }
    raw.WriteLine(line);
    for (const GsiMeasurement& m : s.measurements) {
      // A sighting is BS whenever its target equals the setup's first target, so repeated
      // sightings of that target are all BS and every other target is FS.
      line.assign(m.target == s.measurements.front().target ? tag::kBacksight : tag::kForesight);
      line += m.target;
      if (m.targetHeight) {
        line += ',';
        AppendValue(line, *m.targetHeight);
      }
      raw.WriteLine(line);
      // No distance gives the angles-only tag; otherwise HD or SD by where the distance came from.
      // The values follow as direction, zenith and distance, separated by commas.
      line.assign(!m.distance ? tag::kAnglesOnly : m.horizontal ? tag::kHorizontalDistance : tag::kSlopeDistance);
      AppendValue(line, m.direction);
      if (m.zenith) {
        line += ',';
        AppendValue(line, *m.zenith);
      }
      if (m.distance) {
        line += ',';
        AppendValue(line, *m.distance);
      }
      raw.WriteLine(line);
    }
  }
}

void WriteCount(TextFile& imp, const char* label, size_t n) { imp.WriteLine(std::string(label) + std::to_string(n)); }

// Carries the output names and what the report must say about station coordinates.
struct ImportFiles {
  std::string raw;
  std::string rep;
  bool stationCoordinates = false;
  size_t stationsWritten = 0;
  std::string placeholders;  // not asked for: the stations that share coordinates
};

void WriteImportReport(const GsiDownload& d, const ImportFiles& files, TextFile& imp) {
  const int32_t measurements = d.Measurements();
  WriteTitle(imp, "IMPORT DIN INSTRUMENT (LEICA GSI)", '=');
  imp.WriteLine("Descarcarea: " + ShortName(d.fileName));
  // Neither flag means no block with words was read.
  imp.WriteLine(std::string("Format: ") + (d.gsi8 && d.gsi16 ? "GSI-8 si GSI-16"
                                           : d.gsi16         ? "GSI-16"
                                           : d.gsi8          ? "GSI-8"
                                                             : "niciun bloc"));
  // Names the .RAW file only when there are measurements, which is also the only case in which
  // ImportGsi writes it.
  imp.WriteLine("Carnetul de teren: " + (measurements > 0 ? ShortName(files.raw) : "nescris, nicio masuratoare"));
  std::string coordinates = "Coordonatele statiilor: ";
  // Three cases: coordinates not requested (with any shared placeholder positions named), written
  // to .REP, or requested but not written because there were no measurements.
  if (!files.stationCoordinates) {
    coordinates += "nu au fost cerute";
    if (!files.placeholders.empty()) {
      coordinates += "; in descarcare statiile " + files.placeholders + ", puse de instrument";
    }
  } else if (files.stationsWritten > 0) {
    coordinates += "scrise in " + ShortName(files.rep) + ", statii: " + std::to_string(files.stationsWritten);
  } else {
    coordinates += "nescrise, nicio masuratoare";
  }
  imp.WriteLine(coordinates);
  WriteCount(imp, "Statii: ", d.setups.size());
  WriteCount(imp, "Masuratori: ", static_cast<size_t>(measurements));
  WriteCount(imp, "Blocuri ignorate: ", d.skipped.size());

  WriteHeading(imp, "STATII");
  for (const GsiSetup& s : d.setups) {
    std::string line = "linia " + std::to_string(s.line) + ": statia " + s.station + ", ";
    line += s.instrumentHeight ? "inaltimea instrumentului " + Fixed(*s.instrumentHeight) + " m"
                               : std::string("fara inaltimea instrumentului");
    line += ", masuratori: " + std::to_string(s.measurements.size());
    imp.WriteLine(line);
  }
  if (d.setups.empty()) imp.WriteLine("(niciuna)");

  WriteHeading(imp, "BLOCURI IGNORATE");
  for (const GsiNote& n : d.skipped) imp.WriteLine("linia " + std::to_string(n.line) + ": " + n.text);
  if (d.skipped.empty()) imp.WriteLine("(niciunul)");

  WriteHeading(imp, "CUVINTE NEFOLOSITE SAU LIPSA");
  for (const GsiNote& n : d.notes) {
    // A note for one block shows its line; a merged note shows the block count and its first line.
    imp.WriteLine(n.text + "; " +
                  (n.count == 1
                       ? "linia " + std::to_string(n.line)
                       : "blocuri: " + std::to_string(n.count) + ", primul la linia " + std::to_string(n.line)));
  }
  if (d.notes.empty()) imp.WriteLine("(niciunul)");
}

// An import must not write over the download it reads.
void RefuseToReplace(const std::string& gsiFile, const std::vector<std::string>& outputs) {
  for (const std::string& out : outputs) {
    std::error_code ec;
    // With an error_code, a name that does not exist yet compares as not equivalent instead of
    // throwing. Only an existing file that is the input itself, under any name or link, is
    // refused.
    if (std::filesystem::equivalent(gsiFile, out, ec)) {
      throw RunError(
          kInvalidFilename, gsiFile, 0,
          "Importul ar scrie peste descarcarea pe care o citeste; alegeti alt nume pentru carnetul de teren.");
    }
  }
}

}  // namespace

int32_t GsiDownload::Measurements() const {
  size_t n = 0;
  for (const GsiSetup& s : setups) n += s.measurements.size();
  // Sums the measurements over all setups and narrows the total to int32_t for the callers.
  return static_cast<int32_t>(n);
}

GsiDownload ReadGsiDownload(const std::string& fileName) {
  GsiDownload d;
  d.fileName = fileName;
  Converter converter(d);
  TextFile file;
  file.OpenRead(fileName);
  int32_t number = 0;
  do {
    // The number is incremented before each parse, so lines count from 1. The do-while reads once
    // even from an empty file, and blank lines give empty blocks that never reach the Converter.
    const GsiBlock block = ParseGsiBlock(file.ReadLine(), fileName, ++number);
    if (!block.words.empty()) converter.Add(block);
  } while (!file.Eof());
  file.Close();
  // Runs after the last block, so setups still lacking an instrument height are noted and the
  // notes are sorted.
  converter.Finish();
  return d;
}

GsiImportResult ImportGsi(const std::string& gsiFile, const std::string& base, bool stationCoordinates) {
  ImportFiles files;
  files.raw = MakeFileName(base, ".RAW");
  files.rep = MakeFileName(base, ".REP");
  files.stationCoordinates = stationCoordinates;
  const std::string impName = MakeFileName(base, ".IMP");
  // Checked before anything is read or written, so an import aimed at its own input writes
  // nothing.
  RefuseToReplace(gsiFile, {files.raw, impName, files.rep});

  GsiDownload d = ReadGsiDownload(gsiFile);
  const bool imported = d.Measurements() > 0;
  StationList stations;
  // Coordinates are built only when there are measurements; requested but without measurements, no
  // .REP is written.
  if (stationCoordinates && imported) {
    stations = StationCoordinates(d);
    files.stationsWritten = stations.stations.size();
  } else if (!stationCoordinates) {
    const GsiSetup* first = nullptr;
    int32_t count = 0;
    for (const GsiSetup& s : d.setups) {
      // When coordinates were not requested, setups with any of 84-86 are counted into a single
      // note placed at the first such setup's line.
      if (!s.x && !s.y && !s.z) continue;
      if (first == nullptr) first = &s;
      ++count;
    }
    if (first != nullptr) {
      d.notes.push_back({first->line,
                         "cuvintele 84, 85, 86 (coordonatele statiei) nefolosite: coordonatele statiilor nu au fost "
                         "cerute",
                         count});
    }
    files.placeholders = Joined(SharedPositions(d), "; ");
  }
  // Sorted again because notes may have been appended after Finish, both here and in
  // StationCoordinates.
  SortNotes(d.notes);

  GsiImportResult result;
  result.setups = static_cast<int32_t>(d.setups.size());
  result.measurements = d.Measurements();
  result.skipped = static_cast<int32_t>(d.skipped.size());
  OutputFiles out;
  if (imported) {
    TextFile raw;
    // The field book is written only when at least one measurement was imported.
    out.Rewrite(raw, files.raw);
    WriteFieldBook(d, raw);
    raw.Close();
    result.written.push_back(files.raw);
  }
  TextFile imp;
  out.Rewrite(imp, impName);
  WriteImportReport(d, files, imp);
  imp.Close();
  result.written.push_back(impName);
  // Non-empty only when coordinates were requested and measurements existed.
  if (!stations.stations.empty()) {
    TextFile rep;
    out.Rewrite(rep, files.rep);
    for (const Reper& r : stations.stations) rep.WriteLine(CoordinateLine(r.name, r.x, r.y, r.z, stations.decimals));
    rep.Close();
    result.written.push_back(files.rep);
  }
  // Nothing is committed until every file has been written, so result.written lists RAW, IMP and
  // REP in that order, each only when it was written.
  out.Commit();
  return result;
}

}  // namespace geo
