#include "adjustment/iteration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <new>
#include <string>

#include "network/coordinate_list.h"
#include "numeric/dump_writer.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/output_files.h"

namespace geo {

namespace {

using Clock = std::chrono::steady_clock;

void AddSeconds(double* counter, Clock::time_point since) {
  if (counter != nullptr) *counter += std::chrono::duration<double>(Clock::now() - since).count();
}

// The unknowns no equation determines, listed in the index file, and the
// line "Sunt m ecuatii cu u necunoscute." in the report.
void WriteUnknowns(const std::string& base, const IterationKind& kind, const EquationStore& equations,
                   const UnknownSelection& unknowns, OutputFiles& files, TextFile& report) {
  TextFile idx;
  files.Rewrite(idx, MakeFileName(base, kind.idxSuffix));
  for (int32_t t : unknowns.removed) {
    idx.WriteInt(t);
    idx.EndLine();
  }
  idx.Close();
  std::string line = "Sunt ";
  AppendInt(line, equations.Count());
  line += " ecuatii cu ";
  AppendInt(line, unknowns.kept);
  line += " necunoscute.";
  report.WriteLine(line);
}

// The normal equations solved: with the dump files, every matrix handed to
// them; without, through the sparse factor, and no dump left from an
// earlier iteration beside the new results.
LsqResult Solve(const std::string& base, const IterationKind& kind, const EquationStore& equations,
                const UnknownSelection& unknowns, const LsqOptions& options, bool writeDumps, OutputFiles& files,
                Console& console, LsqTimings* timings) {
  std::unique_ptr<DumpSink> dumps;
  if (writeDumps) {
    dumps = std::make_unique<DumpFiles>(base, kind.dumpPrefix, &files, timings != nullptr ? &timings->dumps : nullptr);
  } else {
    RemoveDumpFiles(base, kind.dumpPrefix, files);
    dumps = std::make_unique<NullDumpSink>();
  }
  return SolveNormalEquations(equations, unknowns, options, *dumps, console, timings);
}

// The iteration ends without a solution: the report says why (a heading and
// the lines), and so does the message box.
void EndWithout(IterationResult& result, TextFile& report, const char* heading, const std::string& why,
                const std::vector<std::string>& advice) {
  WriteHeading(report, heading);
  report.WriteLine(Capitalized(why));
  for (const std::string& line : advice) report.WriteLine(line);
  report.WriteLine("Celelalte fisiere ale iteratiei au ramas cum erau.");
  std::string message = heading;
  for (char& c : message) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  result.message = Capitalized(message) + ": " + why;
}

// Names of points, wrapped into report lines of about 100 characters.
std::vector<std::string> WrappedNames(const std::string& first, const std::vector<std::string>& names) {
  std::vector<std::string> lines{first};
  for (size_t k = 0; k < names.size(); ++k) {
    std::string& line = lines.back();
    const std::string piece = names[k] + (k + 1 < names.size() ? "," : ".");
    if (line.size() + 1 + piece.size() > 100 && line.size() > first.size()) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += piece;
  }
  return lines;
}

// Why the normal equations have no solution: the unknowns they leave
// undetermined and the part of the network that moves with them, the unknown
// of the column without a pivot, or too few unknowns for a free network.
std::string NoSolutionCause(const Network& network, const ObservationModel& model, const LsqResult& solution,
                            const LsqOptions& options, std::vector<std::string>& advice) {
  if (!solution.undeterminedUnknowns.empty()) {
    std::vector<std::string> unknowns, points;
    for (int32_t t : solution.undeterminedUnknowns) unknowns.push_back(model.UnknownName(network, t));
    for (int32_t p : solution.undeterminedPart) points.push_back(network[p].name);
    if (!points.empty()) {
      advice = WrappedNames("Partea nedeterminata a retelei (" + std::to_string(points.size()) +
                                (points.size() == 1 ? " punct):" : " puncte):"),
                            points);
    }
    advice.push_back(options.constrained
                         ? "Legati-o prin masuratori de reperi sau de restul retelei."
                         : "O retea libera trebuie sa fie legata intr-o singura bucata: legati-o prin masuratori de "
                           "restul retelei.");
    return "matricea ecuatiilor normale este singulara; " + NameList(unknowns, 6) +
           (unknowns.size() == 1 ? " nu poate fi determinata." : " nu pot fi determinate.");
  }
  const int32_t column = solution.singularColumn;
  if (column >= 0) {
    const std::vector<int32_t>& of = solution.unknowns.column;
    for (size_t t = 0; t < of.size(); ++t) {
      if (of[t] != column) continue;
      advice = {"Verificati masuratorile care leaga punctul de restul retelei; o retea libera trebuie sa fie "
                "legata intr-o singura bucata."};
      return "matricea ecuatiilor normale este singulara; " + model.UnknownName(network, static_cast<int32_t>(t)) +
             " nu poate fi determinata.";
    }
  }
  if (!options.constrained && solution.unknowns.kept < options.datumDefect) {
    advice = {"O retea libera are nevoie de mai multe puncte masurate intre ele."};
    return "reteaua libera are " + std::to_string(solution.unknowns.kept) + " necunoscute, mai putine decat cele " +
           std::to_string(options.datumDefect) + " ale datumului.";
  }
  return "matricea ecuatiilor normale este singulara.";
}

// The points to look at when the iterations diverge, at most five: the
// provisional points whose candidates disagreed (beyond the half metre
// under which the provisional computation never warns), when it measured
// that and the kind asks for it; else the points the iteration moved most.
std::string SuspectPointsLine(const ModuleState& state, const Network& network, const IterationKind& kind,
                              const ObservationModel& model) {
  constexpr size_t kNamed = 5;
  std::vector<int32_t> points;
  const std::vector<ProvisionalQuality>& quality = state.provisionalQuality;
  const auto spread = [&](int32_t p) { return quality[static_cast<size_t>(p)].spread; };
  if (kind.namesBySpread && quality.size() == static_cast<size_t>(network.Count())) {
    for (int32_t p = 0; p < network.Count(); ++p) {
      if (spread(p) > kCandidatesDisagree) points.push_back(p);
    }
  }
  const bool bySpread = !points.empty();
  const auto size = [&](int32_t p) { return bySpread ? spread(p) : model.PointCorrection(p); };
  if (!bySpread) {
    for (int32_t p = 0; p < network.Count(); ++p) {
      if (model.PointCorrection(p) > 0) points.push_back(p);
    }
  }
  const size_t named = std::min(points.size(), kNamed);
  std::partial_sort(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(named), points.end(),
                    [&](int32_t a, int32_t b) { return size(a) > size(b) || (size(a) == size(b) && a < b); });
  std::string line = bySpread ? "Punctele provizorii cu cea mai mare imprastiere a candidatilor: "
                              : "Punctele cu cele mai mari corectii: ";
  for (size_t k = 0; k < named; ++k) {
    const int32_t p = points[k];
    if (k > 0) line += ", ";
    line += network[p].name;
    line += " (";
    AppendFixed(line, size(p), 0, bySpread ? 3 : 5);
    line += " m";
    if (bySpread) {
      line += ", ";
      AppendInt(line, quality[static_cast<size_t>(p)].candidates);
      line += " candidati";
    }
    line += ")";
  }
  return line + (bySpread ? "; verificati masuratorile lor."
                          : "; verificati coordonatele lor provizorii si masuratorile lor.");
}

// What follows the verdict: why the check failed, and whether the
// corrections grew since the previous click.
void JudgeConvergence(IterationResult& result, double previous, const ModuleState& state, const Network& network,
                      const IterationKind& kind, const ObservationModel& model) {
  result.largestCorrection = model.MaxCorrection();
  if (!result.success) {
    std::string line = "Iteratiile nu au ajuns inca la convergenta: corectia maxima a " + kind.corrected + " este ";
    AppendFixed(line, result.largestCorrection, 0, 5);
    result.verdictLines.push_back(line + " m; rulati inca o iteratie.");
    result.verdictLines.push_back(result.check.WorstLine(network));
  }
  if (model.Step() < 1) {
    std::string line = "Pas redus: s-a aplicat 1/";
    AppendInt(line, std::llround(1 / model.Step()));
    result.verdictLines.push_back(line +
                                  " din corectiile solutiei, cat face sa scada suma ponderata a patratelor "
                                  "neinchiderilor; coordonatele de mai jos au corectiile aplicate.");
  }
  const double now = std::fabs(result.largestCorrection);
  result.diverging = previous != NO_VALUE && now > std::fabs(previous) && now > kConvergedCorrection;
  if (result.diverging) {
    std::string line = "Iteratia diverge: corectia maxima a " + kind.corrected + " a crescut de la ";
    AppendFixed(line, std::fabs(previous), 0, 5);
    line += " m la ";
    AppendFixed(line, now, 0, 5);
    result.verdictLines.push_back(line + " m.");
    result.verdictLines.push_back(SuspectPointsLine(state, network, kind, model));
  }
}

// An operation of the computation failed: blamed on what the iteration was
// working on, never on a file the program wrote.
RunError Blamed(const RunError& e, const ModuleState& state, const IterationKind& kind, int32_t number,
                const WorkPlace& place) {
  std::string detail = kind.name + ", iteratia " + std::to_string(number) + ": calculul s-a oprit";
  const Network& network = state.network;
  const auto named = [&](int32_t p) { return p >= 0 && p < network.Count(); };
  if (named(place.from) && named(place.to)) {
    detail += " la masuratoarea " + network[place.from].name + " -> " + network[place.to].name;
  } else if (named(place.from)) {
    detail += (place.line > 0 ? " la statia " : " la punctul ") + network[place.from].name;
  }
  detail += e.detail().empty() ? std::string(".") : "; " + e.detail();
  if (place.line == 0 && named(place.from)) return RunError(e.code(), std::string(), 0, detail);
  // A measurement or a setup has its line; the network as a whole, the field book.
  return RunError(e.code(), MakeFileName(state.baseName, ".RAW"), place.line, detail);
}

// The only control point with coordinates, when there is one only: then no
// station can be oriented, and no other point has coordinates.
const Statie* OnlyControlPoint(const Network& network) {
  const Statie* only = nullptr;
  for (const Statie& s : network) {
    if (s.isControl != 1 || s.x == NO_VALUE || s.y == NO_VALUE) continue;
    if (only != nullptr) return nullptr;
    only = &s;
  }
  return only;
}

}  // namespace

void CheckVerdict::Add(const WorkPlace& place, const char* kind, const char* unit, int32_t decimals, double difference,
                       double sigma) {
  const double tolerance = kCheckTolerance * sigma;
  const double ratio = std::fabs(difference) / tolerance;
  if (!(ratio <= 1)) passed_ = false;
  if (ratio <= worstRatio_) return;
  worstRatio_ = ratio;
  worst_ = place;
  kind_ = kind;
  unit_ = unit;
  decimals_ = decimals;
  difference_ = difference;
  tolerance_ = tolerance;
}

std::string CheckVerdict::WorstLine(const Network& network) const {
  if (worstRatio_ < 0) return std::string();
  std::string line = "Cea mai mare neconcordanta: ";
  line += kind_;
  line += ' ';
  line += network[worst_.from].name;
  line += " -> ";
  line += network[worst_.to].name;
  if (worst_.line > 0) {
    line += " (linia ";
    AppendInt(line, worst_.line);
    line += ")";
  }
  line += ": ";
  AppendFixed(line, difference_, 0, decimals_);
  line += ' ';
  line += unit_;
  line += ", toleranta ";
  AppendFixed(line, tolerance_, 0, decimals_);
  line += ' ';
  return line + unit_;
}

std::string EquationLine(const std::string& point, double p, double l, std::initializer_list<CoefficientText> terms) {
  std::string line;
  EquationLine(line, point, p, l, terms);
  return line;
}

void EquationLine(std::string& line, const std::string& point, double p, double l,
                  std::initializer_list<CoefficientText> terms) {
  line = "-cu ";
  line += point;
  line += ": pij=";
  AppendFixed(line, p, 3, 7);
  line += " lij=";
  AppendFixed(line, l, 3, 7);
  for (const CoefficientText& t : terms) {
    if (t.value == 0) continue;
    line += t.label;
    AppendInt(line, t.index);
    line += ")=";
    AppendFixed(line, t.value, 5, 7);
  }
}

std::string NameList(const std::vector<std::string>& names, size_t most) {
  std::string text;
  const size_t shown = names.size() > most ? most : names.size();
  for (size_t k = 0; k < shown; ++k) {
    if (k > 0) text += k + 1 == names.size() ? " si " : ", ";
    text += names[k];
  }
  if (shown < names.size()) text += ", ... si inca " + std::to_string(names.size() - shown);
  return text;
}

void LargestCorrection::Add(double correction) {
  if (!any_ || std::fabs(correction) > std::fabs(value_)) {
    value_ = correction;
    any_ = true;
  }
}

IterationResult RunIteration(const ModuleState& state, int32_t number, double previousCorrection,
                             const IterationKind& kind, ObservationModel& model, Console& console,
                             IterationTimings* timings) {
  const auto start = Clock::now();
  const std::string& base = state.baseName;
  IterationResult result;
  result.number = number;
  result.network = state.network;
  Network& network = result.network;

  // The inputs are read, and the report found, before anything is written.
  const std::string listName = MakeFileName(base, ".PRO");
  const ListReading list = LoadCurrentCoordinates(network, listName, state.coordinateListDigest);
  result.coordinatesEdited = list.edited;
  if (list.edited) result.takenDigest = list.digest;
  if (PlaneConstrained(state)) {
    for (Statie& s : network) {
      if (s.isControl != 1) continue;
      s.x = s.givenX;
      s.y = s.givenY;
      s.z = s.givenZ;
    }
  }
  OutputFiles files;
  const std::string reportName = MakeFileName(base, ".RAP");
  TextFile report;
  files.Append(report, reportName);

  // Computing.
  const auto equationsStart = Clock::now();
  const EquationStore equations = model.FormEquations(network);
  model.place.Clear();
  result.equations = equations.Count();
  AddSeconds(timings != nullptr ? &timings->equations : nullptr, equationsStart);
  const UnknownSelection unknowns = SelectDeterminedUnknowns(equations);
  result.nothingToAdjust = equations.Count() == 0 || unknowns.kept == 0;
  LsqOptions options;
  if (!result.nothingToAdjust) {
    const auto solveStart = Clock::now();
    options = model.SolutionOptions(network, state.writeDumps);
    // The statistics need a Q a^T of every equation.
    options.wantCofactor = true;
    options.equationCofactors = true;
    result.solution = Solve(base, kind, equations, unknowns, options, state.writeDumps, files, console,
                            timings != nullptr ? &timings->lsq : nullptr);
    AddSeconds(timings != nullptr ? &timings->solve : nullptr, solveStart);
    result.solved = result.solution.solved;
  }
  const auto resultsStart = Clock::now();
  if (result.solved) {
    const auto checkStart = Clock::now();
    result.check = model.TakeSolution(network, result.solution);
    model.place.Clear();
    result.success = result.check.Passed();
    AddSeconds(timings != nullptr ? &timings->check : nullptr, checkStart);
    const auto statisticsStart = Clock::now();
    result.tests = TestAdjustment(equations, model.EquationObservations(), result.solution, model.AprioriUnitWeight(),
                                  &model.place);
    model.place.Clear();
    AddSeconds(timings != nullptr ? &timings->statistics : nullptr, statisticsStart);
    JudgeConvergence(result, previousCorrection, state, network, kind, model);
  }

  // Writing.
  // The observation file reads only the tests and the network, which stay as
  // they are until the files are committed: it is written on a thread of its
  // own beside the report. Its failure, if any, is taken where the file
  // comes in turn; a failure before that stops the iteration first.
  TextFile observations;
  std::future<void> observationsWritten;
  if (result.solved) {
    files.Rewrite(observations, MakeFileName(base, kind.observationsSuffix));
    observationsWritten = std::async(std::launch::async, [&] {
      WriteObservationFile(result.tests, network, observations);
      observations.Close();
    });
  }
  report.EndLine();
  report.EndLine();
  report.WriteLine(kind.headerRule);
  report.WriteLine(kind.titleBefore + FormatInt(number) + kind.titleAfter);
  report.WriteLine(kind.headerRule);
  report.WriteLine(OptionsLine(state));
  if (result.coordinatesEdited) report.WriteLine(EditedListLine(listName));
  model.WriteEquations(network, report);
  // The solution may leave out more unknowns than no equation determines.
  WriteUnknowns(base, kind, equations, result.nothingToAdjust ? unknowns : result.solution.unknowns, files, report);
  if (result.nothingToAdjust) {
    // A verdict over no observation would be no verdict.
    std::string why = model.Observed() ? std::string("toate punctele masurate sunt reperi ficsi, deci nu exista "
                                                     "necunoscute.")
                                       : kind.noEquation;
    std::vector<std::string> advice;
    if (const Statie* only = OnlyControlPoint(network); only != nullptr && !model.Observed()) {
      // The real cause: nothing orients the network.
      why = "un singur reper are coordonate (" + only->name +
            "): orientarea retelei nu poate fi gasita, deci nicio statie nu poate fi orientata si niciun alt punct "
            "nu are coordonate.";
      advice = {"Adaugati in " + std::filesystem::path(MakeFileName(base, ".REP")).filename().string() +
                " coordonatele a cel putin inca unui punct vizat din retea."};
    }
    EndWithout(result, report, "NU ESTE NIMIC DE COMPENSAT", why, advice);
    report.Close();
    files.CommitOnly(reportName);
    AddSeconds(timings != nullptr ? &timings->total : nullptr, start);
    return result;
  }
  if (!state.writeDumps) report.WriteLine("Matricele intermediare nu au fost scrise (scrierea lor este oprita).");
  if (result.solution.s0Formed) {
    report.EndLine();
    std::string line = kind.s0Label;
    AppendFixed(line, result.solution.s0, 10, 5);
    report.WriteLine(line);
  }
  if (!result.solved) {
    // The report keeps what was written and says why; no corrections.
    std::vector<std::string> advice;
    const std::string why = NoSolutionCause(network, model, result.solution, options, advice);
    EndWithout(result, report, "COMPENSAREA NU A PUTUT FI FACUTA", why, advice);
    report.Close();
    files.CommitOnly(reportName);
    AddSeconds(timings != nullptr ? &timings->total : nullptr, start);
    return result;
  }

  model.WriteCheck(network, report);
  report.EndLine();
  report.WriteLine(result.success ? "COMPENSAREA A FOST FACUTA CU SUCCES !" : "SUNT ERORI LA COMPENSARE !");
  for (const std::string& line : result.verdictLines) report.WriteLine(line);
  model.WriteResults(network, result.solution, report);
  result.listDigest = model.WriteLists(network, base, files);
  AddSeconds(timings != nullptr ? &timings->results : nullptr, resultsStart);
  result.message = model.WriteClosing(network, report);
  WriteTests(result.tests, network, report);
  TextFile points;
  files.Rewrite(points, MakeFileName(base, kind.pointsSuffix));
  model.WritePointPrecision(network, result.solution, result.tests, report, points);
  model.place.Clear();
  points.Close();
  observationsWritten.get();
  const std::string summary = TestsSummaryLine(result.tests);
  result.message += "\r\n" + summary;
  // A failed check is no success: the box says so first. The coordinates are
  // kept, since the next iteration starts from them.
  if (!result.success) result.message = "SUNT ERORI LA COMPENSARE !\r\n" + result.message;
  console.WriteLine(model.ConvergenceLine(network));
  for (const std::string& line : model.UndeterminedLines(network, result.solution)) console.WriteLine(line);
  for (const std::string& line : result.verdictLines) console.WriteLine(line);
  console.WriteLine(summary);
  report.Close();
  files.Commit();
  model.ApplyCorrections(network);
  AddSeconds(timings != nullptr ? &timings->total : nullptr, start);
  return result;
}

IterationResult RunNextIteration(ModuleState& state, int32_t& count, double& lastCorrection, const IterationKind& kind,
                                 ObservationModel& model, Console& console, IterationTimings* timings) {
  IterationResult result;
  const double previous = count == 0 ? NO_VALUE : lastCorrection;
  try {
    result = RunIteration(state, count + 1, previous, kind, model, console, timings);
  } catch (const std::bad_alloc&) {
    std::string detail = "Puncte in retea: " + std::to_string(state.network.Count()) + "; memoria nu ajunge";
    detail += state.writeDumps ? " pentru matricele intermediare: debifati \"Scrie matricele intermediare\" "
                                 "(velmora-cli --no-dumps), iar compensarea foloseste mult mai putina memorie."
                               : " pentru calcul.";
    throw RunError(kOutOfMemory, MakeFileName(state.baseName, ".RAW"), 0, detail);
  } catch (const RunError& e) {
    // A failure in reading a file names it already.
    if (!e.file().empty() || EndsProgram(e.code())) throw;
    throw Blamed(e, state, kind, count + 1, model.place);
  }
  count = result.number;
  // Nothing to adjust is no failed inverse: the window shows the report that
  // says so.
  state.errorFlag = result.solved || result.nothingToAdjust ? 0 : 1;
  if (result.solved) lastCorrection = result.largestCorrection;
  state.network = std::move(result.network);
  // The list is the program's again once an iteration wrote it or took it.
  if (!result.listDigest.empty()) {
    state.coordinateListDigest = result.listDigest;
  } else if (!result.takenDigest.empty()) {
    state.coordinateListDigest = result.takenDigest;
  }
  return result;
}

}  // namespace geo
