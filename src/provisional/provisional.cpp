/*
 * Runs the provisional-coordinate computation from start to end. ComputeProvisional builds the
 * network from the field book and the control list, computes the distance coefficient when asked,
 * reads the sightings, runs the passes and gathers their findings and every warning into one
 * ProvisionalResult. ComputeProvisionalCoordinates first empties the module state, then runs that
 * and writes the report and coordinate files through one OutputFiles, which commits them together.
 * Only after the commit does it give the network, rounded to the list's decimals, to the state.
 * Failures arrive as RunError: running out of memory, and errors that name no file, are reported
 * against the field book.
 */
#include "provisional/provisional.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>

#include "geodesy/stereo70.h"
#include "network/coordinate_list.h"
#include "provisional/provisional_report.h"
#include "textfile/checked.h"
#include "textfile/errors.h"
#include "textfile/output_files.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

namespace fs = std::filesystem;

// Mean of the recorded coordinates that have a value; without any, the
// projection centre (for x, y) and the reference surface (for z).
double MeanOr(double sum, int32_t count, double none) { return count > 0 ? CheckedDiv(sum, double(count)) : none; }

// Only the last path component, without directories, as every message shows a file.
std::string OwnName(const std::string& file) { return fs::path(file).filename().string(); }

// Why no point got plane coordinates: no network, no control point matched,
// or none of those matched has a plane position.
std::string NoPositionCause(const ProvisionalResult& r, const FieldBook& book, const ControlList& controls) {
  // The causes are tried in this order and the first that holds is given: an empty network, a
  // local frame that could not start, no control point matched, and finally matched control points
  // without x and y.
  if (r.network.Count() == 0) {
    return "carnetul de teren " + OwnName(book.fileName) + " nu are nicio inregistrare STN, BKB, BS sau FS.";
  }
  if (r.frame.on) {
    return "sistemul local incepe la o statie (STN) care vizeaza alt punct cu o directie, iar carnetul de teren " +
           OwnName(book.fileName) + " nu are niciuna.";
  }
  if (r.controlPointCount == 0) {
    return "niciun reper din " + OwnName(controls.FileName()) +
           " nu apare in carnetul de teren (numele trebuie sa fie identice, inclusiv literele mari si mici).";
  }
  return "reperii din " + OwnName(controls.FileName()) + " gasiti in carnetul de teren nu au coordonatele x si y.";
}

void AddWarnings(std::vector<std::string>& out, const std::string& file,
                 std::vector<FieldBookWarning> warnings) {
  // Takes the warnings by value so the caller can move its list in; stable_sort keeps warnings of
  // the same line in the order they were raised.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const FieldBookWarning& a, const FieldBookWarning& b) { return a.line < b.line; });
  for (const FieldBookWarning& w : warnings) {
    out.push_back(OwnName(file) + ", linia " + std::to_string(w.line) + ": " + w.text);
  }
}

}  // namespace

ProvisionalResult ComputeProvisional(const FieldBook& book, ControlList& controls, bool constrained, bool reduce,
                                     Console& console, const LocalFrame& local) {
  ProvisionalResult result;
  result.frame = local;
  // The whole computation sits inside the try, so a bad_alloc from any step becomes the
  // out-of-memory RunError below.
  try {
    ControlPointData data;
    ReadStations(book, constrained, controls, result.network, data);
    result.controlPointCount = data.controlPointCount;
    // A local frame rules out control points, so the first control point of the field book is
    // reported at its line in the control list.
    if (local.on && data.controlPointCount > 0) {
      const std::string& name = data.controlPoints.front().name;
      throw RunError(kInvalidInput, controls.FileName(), controls.LineOf(name),
                     "Reperul " + name + " apare in carnetul de teren " + OwnName(book.fileName) +
                         ", iar sistemul local este pentru o retea fara reperi. Debifati \"Sistem local\" "
                         "(velmora-cli fara --local) ca reteaua sa se sprijine pe reperi, sau scoateti reperii "
                         "din fisier.");
    }
    // Without control points, or without the reduction, the coefficient keeps the result's default
    // of 1.0. MeanOr falls back to 500000 for x and y and to 0 for z when no control point has
    // that coordinate.
    if (data.controlPointCount > 0 && reduce) {
      result.coefficientComputed = true;
      result.coefficient = Stereo70DistanceCoefficient(MeanOr(data.controlSumX, data.countX, 500000.0),
                                                       MeanOr(data.controlSumY, data.countY, 500000.0),
                                                       MeanOr(data.controlSumZ, data.countZ, 0.0));
      WriteCoefficientLines(console, result);
    }
    // A copy, since the book is const; ReadSightings appends its own warnings to it.
    std::vector<FieldBookWarning> bookWarnings = book.warnings;
    ReadSightings(book, result.network, bookWarnings);
    // The frame must start before PassContext is built, because the context takes the network's
    // positions as they are at construction.
    if (local.on) result.localStart = StartLocalFrame(result.network, local);
    PassContext ctx(result.network, console, result.coefficient);
    RunPasses(ctx, data);
    // fixes, checks and given are moved out; notes and warnings stay in ctx, because the warning
    // texts below still read them.
    result.fixes = std::move(ctx.fixes);
    result.checks = std::move(ctx.checks);
    result.given = std::move(ctx.given);
    result.passes = ctx.refinements;
    result.lastChange = ctx.lastChange;
    result.settled = ctx.settled;
    result.repeated = FindRepeatedMeasurements(result.network);

    // Located when at least one station has a plane position after the passes.
    bool located = false;
    for (const Statie& s : result.network) located = located || HasPosition(s);
    if (!located) result.noPosition = NoPositionCause(result, book, controls);
    AddWarnings(result.warnings, book.fileName, std::move(bookWarnings));
    AddWarnings(result.warnings, controls.FileName(), controls.Warnings(result.network));
    // Warnings go in this order: field book, control list, pass notes, candidate warnings,
    // unplaced points and the unsettled refinement.
    result.warnings.insert(result.warnings.end(), ctx.notes.begin(), ctx.notes.end());
    for (std::string& w : CandidateWarningTexts(result.network, ctx.warnings, OwnName(book.fileName))) {
      result.warnings.push_back(std::move(w));
    }
    // Unplaced-point texts are added only when something was located; otherwise noPosition already
    // says why nothing was.
    if (located) {
      for (std::string& w : UnplacedPointTexts(result.network, ctx.warnings, OwnName(book.fileName))) {
        result.warnings.push_back(std::move(w));
      }
    }
    if (!result.settled) result.warnings.push_back(UnsettledText(result));
  } catch (const std::bad_alloc&) {
    throw RunError(kOutOfMemory, book.fileName, 0,
                   "Nume de puncte in retea: " + std::to_string(result.network.Count()) +
                       "; memoria nu ajunge pentru calcul.");
  } catch (const RunError& e) {
    // A failed operation of the computation: the field book is where to look.
    if (!e.file().empty()) throw;
    throw RunError(e.code(), book.fileName, 0, e.detail());
  }
  return result;
}

ProvisionalEnd ComputeProvisionalCoordinates(ModuleState& state, Console& console) {
  // The earlier network is gone whatever happens: a run that fails leaves
  // no network to adjust (and every file as it was).
  state.network = Network();
  state.plane = PlaneSummary();
  state.heights = HeightSummary();
  state.planeIterationCount = 0;
  state.coordinateListDigest.clear();
  state.fixMethods.clear();
  state.provisionalQuality.clear();
  state.radiated = false;
  state.radiatedPoints.clear();
  const std::string& base = state.baseName;
  state.networkFrame = state.localFrame;
  const FieldBook book = ReadFieldBook(MakeFileName(base, ".RAW"));
  ControlList controls(MakeFileName(base, ".REP"), state.localFrame.on);
  // The options are integers in the state; only the value 1 turns constrained adjustment or
  // distance reduction on.
  ProvisionalResult result = ComputeProvisional(book, controls, state.constrainedAdjustment == 1,
                                                state.correctDistances == 1, console, state.localFrame);
  result.optionsLine = OptionsLine(state);
  WriteFixConsoleLines(console, result);
  WriteWarningCount(console, result);

  OutputFiles files;
  const std::string reportName = MakeFileName(base, ".RAP");
  // Only the report is committed here, so the earlier .PRO and .TXT stay as they were, as the
  // report's closing lines state.
  if (!result.noPosition.empty()) {
    // Nothing to write but the report that says why.
    TextFile report;
    files.Rewrite(report, reportName);
    WriteProvisionalReport(result, report);
    report.Close();
    files.CommitOnly(reportName);
    ProvisionalEnd end;
    end.located = false;
    end.message = "Niciun punct nu a primit coordonate: " + result.noPosition;
    return end;
  }
  TextFile list;
  // The drawing list is rewritten empty: it is opened and closed with nothing written.
  files.Rewrite(list, MakeFileName(base, ".TXT"));
  list.Close();
  // Side-shot results of an earlier network no longer belong to this one.
  files.Remove(MakeFileName(base, ".RAD"));
  TextFile report;
  files.Rewrite(report, reportName);
  WriteProvisionalReport(result, report);
  report.Close();
  TextFile pro;
  files.Rewrite(pro, MakeFileName(base, ".PRO"));
  // Five decimals; the digest is built from the same lines that go into the file.
  const std::string digest = WriteCoordinateList(result.network, pro, 5);
  pro.Close();
  // Commits the files only after each one has been closed.
  files.Commit();

  // Each click starts from the list as written.
  for (Statie& s : result.network) {
    // Rounds each coordinate to the five decimals of .PRO, so the state starts from exactly the
    // values the list holds.
    s.x = AsListed(s.x, 5);
    s.y = AsListed(s.y, 5);
    s.z = AsListed(s.z, 5);
  }
  state.coordinateListDigest = digest;

  state.distanceCoefficient = result.coefficient;
  const size_t n = static_cast<size_t>(result.network.Count());
  state.fixMethods.assign(n, FixMethod::kOther);
  state.provisionalQuality.assign(n, ProvisionalQuality());
  // checks can be shorter than the network (it is empty when the passes did not run), hence the
  // bound; a point without a position keeps the default quality but still gets its method.
  for (size_t i = 0; i < n && i < result.checks.size(); ++i) {
    const PointCheck& check = result.checks[i];
    state.fixMethods[i] = check.method;
    if (!HasPosition(result.network[static_cast<int32_t>(i)])) continue;
    state.provisionalQuality[i].candidates = check.Candidates();
    state.provisionalQuality[i].spread = check.spread;
  }
  // The network goes into the state last; the empty ProvisionalEnd means located, with no message.
  state.network = std::move(result.network);
  return {};
}

}  // namespace geo
