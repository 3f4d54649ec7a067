/*
 * Turns a ProvisionalResult into text. It writes the console lines for the distance coefficient,
 * for the points fixed by intersection or resection and for the warning count, and
 * WriteProvisionalReport writes the report in a fixed order of sections. The candidate warnings,
 * the points left without coordinates and the unsettled refinement become warning texts here,
 * which ComputeProvisional adds to the result before the report is written. WriteCoordinateList
 * writes the coordinate list and returns a digest of exactly the lines written. Every function
 * only reads the network and the result; the text is in Romanian, as in the field book's messages.
 */
#include "provisional/provisional_report.h"

#include <algorithm>
#include <string>

#include "network/coordinate_list.h"
#include "textfile/format.h"
#include "textfile/report_text.h"

namespace geo {

namespace {

// Shared by the console and the report, so both show the coefficient in the same format.
std::string CoefficientLine(const ProvisionalResult& r) {
  std::string line = "Coeficientul de corectie a distantelor:";
  AppendFixed(line, r.coefficient, 3, 10);
  return line;
}

// The station count is the whole network; the control points are counted as old points.
std::string StationCountLine(const ProvisionalResult& r) {
  std::string line = "Numar de statii:";
  AppendInt(line, r.network.Count());
  line += " din care ";
  AppendInt(line, r.controlPointCount);
  line += " sunt puncte vechi.";
  return line;
}

// One parenthesised group per pair, with no separator between groups, each station followed by its
// bearing to the point. A resection has no pairs and gives an empty text.
std::string PairText(const Network& net, const PointFix& fix) {
  std::string text;
  for (const IntersectionPair& p : fix.pairs) {
    text += "(";
    text += net[p.a].name;
    text += "(";
    AppendFixed(text, p.bearingA, 5, 5);
    text += "),";
    text += net[p.b].name;
    text += "(";
    AppendFixed(text, p.bearingB, 5, 5);
    text += ")";
  }
  return text;
}

std::string CoordinatePair(const PointFix& fix) {
  std::string line;
  AppendFixed(line, fix.x, 7, 4);
  line += "  ";
  AppendFixed(line, fix.y, 7, 4);
  return line;
}

// The count is the number of sightings recorded for the fix.
std::string ResectionHead(const Network& net, const PointFix& fix) {
  std::string head = "Statia " + net[fix.point].name + " calculata prin retrointersectie din ";
  AppendInt(head, fix.sightings);
  head += " vize.";
  return head;
}

// The report's intersection heading uses a shorter wording than the console's in
// WriteFixConsoleLines. Only the report adds the sighting count after the coordinates.
void WriteFix(const Network& net, const PointFix& fix, TextFile& report) {
  if (fix.resection) {
    report.WriteLine(ResectionHead(net, fix));
  } else {
    report.WriteLine("Statia " + net[fix.point].name + " calculata prin inters.de vize din statiile " +
                     PairText(net, fix));
  }
  std::string line = CoordinatePair(fix);
  line += " (";
  AppendInt(line, fix.sightings);
  line += ")";
  report.WriteLine(line);
}

// Where the frame of a network without control points stands, and how the
// adjustments hold it.
void WriteLocalFrame(const ProvisionalResult& r, TextFile& report) {
  // Called only when the frame was on and started, so localStart's setup and measurement refer to
  // entries of the network.
  const Network& net = r.network;
  const Setup& setup = net.SetupAt(r.localStart.setup);
  const std::string& station = net[setup.station].name;
  const Measurement& first = net.MeasurementAt(r.localStart.measurement);
  WriteHeading(report, "SISTEM LOCAL");
  report.WriteLine("Reteaua nu are reperi: coordonatele sunt intr-un sistem local, nu in proiectia Stereo 70.");
  std::string line = "Statia " + station + " (linia " + std::to_string(setup.line) + ") are x=";
  AppendFixed(line, r.frame.x, 0, 4);
  line += " y=";
  AppendFixed(line, r.frame.y, 0, 4);
  line += " cota=";
  AppendFixed(line, r.frame.z, 0, 4);
  // The orientation is zero on the first direction of the starting setup, which
  // localStart.measurement names.
  line += "; orientarea directiei " + station + " - " + net[first.point].name + " (linia " +
          std::to_string(first.line) + ") este 0 g.";
  report.WriteLine(line);
  report.WriteLine(
      "Compensarea 2D este libera, cu constrangeri interioare pe toate punctele; compensarea 1D tine "
      "fixa cota statiei " +
      station + ".");
  report.EndLine();
}

void WriteCoordinates(const ProvisionalResult& r, TextFile& report) {
  WriteTitle(report, "COORDONATE PROVIZORII", '=');
  // Every station is listed, whether or not it has coordinates; the count that follows is of the
  // fixes recorded by the passes.
  for (const Statie& s : r.network) report.WriteLine(CoordinateLine(s.name, s.x, s.y, s.z, 4));
  std::string line = "Puncte calculate prin intersectii de vize:";
  AppendInt(line, static_cast<int64_t>(r.fixes.size()));
  report.WriteLine(line);
  report.EndLine();
}

std::string_view MethodName(FixMethod method) {
  // Every enumerator has a case. kOther and any value outside the enum reach the final return, so
  // both read as polar.
  switch (method) {
    case FixMethod::kIntersection:
      return "intersectie";
    case FixMethod::kResection:
      return "retrointersectie";
    case FixMethod::kOther:
      break;
  }
  return "polar";
}

// How each point was found, from how many candidates, and how far the
// farthest lies from the point.
void WriteDetermination(const ProvisionalResult& r, TextFile& report) {
  // Skipped when the passes did not run (checks is empty) or nothing was located. Otherwise checks
  // is indexed per point, so it must hold one entry per network point.
  if (r.checks.empty() || !r.noPosition.empty()) return;
  WriteTitle(report, "DETERMINAREA PUNCTELOR");
  report.WriteLine("Punctul  determinat prin  candidati (polari, intersectii, retrointersectii)  abaterea maxima (m)");
  std::string line;
  for (int32_t i = 0; i < r.network.Count(); ++i) {
    const Statie& s = r.network[i];
    const PointCheck& c = r.checks[static_cast<size_t>(i)];
    line = s.name;
    line += "  ";
    // A given point shows no candidates: a control point reads as a control point, any other given
    // point as given coordinates. The bound on given covers a shorter vector.
    if (static_cast<size_t>(i) < r.given.size() && r.given[static_cast<size_t>(i)] != 0) {
      line += s.isControl == 1 ? "reper" : "coordonate date";
    } else if (!HasPosition(s)) {
      line += "fara coordonate";
    } else {
      line += MethodName(c.method);
      line += "  ";
      AppendInt(line, c.Candidates());
      line += " (";
      AppendInt(line, c.polar);
      line += ", ";
      AppendInt(line, c.intersection);
      line += ", ";
      AppendInt(line, c.resection);
      line += ")  ";
      AppendFixed(line, c.spread, 0, 3);
    }
    report.WriteLine(line);
  }
  // The tolerance is written out in this text and does not come from Tolerance.
  report.WriteLine(
      "Abaterea maxima: cel mai departat candidat de pozitia punctului (mediana candidatilor); un candidat mai "
      "departat de 0.5 m + 0.0001 x lungimea vizei apare la AVERTISMENTE.");
  // The refinement line appears only when at least one refinement pass ran; one pass takes the
  // singular.
  if (r.passes > 0) {
    line = "Rafinare: ";
    AppendInt(line, r.passes);
    line += r.passes == 1 ? " trecere" : " treceri";
    line += ", cea mai mare deplasare in ultima: ";
    AppendFixed(line, r.lastChange, 0, 4);
    report.WriteLine(line + " m.");
  }
  report.EndLine();
}

// The name of the station the measurement's setup stands on, not of the point it sights.
std::string StationOf(const Network& net, const Measurement& m) { return net[net.SetupAt(m.setup).station].name; }

std::string LineOf(const Measurement& m) { return std::to_string(m.line); }

std::string Describe(const Network& net, const Candidate& c) {
  // measurements[0] is read for every kind, so each candidate must name at least its first
  // measurement.
  const Measurement& a = net.MeasurementAt(c.measurements[0]);
  switch (c.kind) {
    case CandidateKind::kPolar:
      return "polar din " + StationOf(net, a) + " (linia " + LineOf(a) + ")";
    case CandidateKind::kIntersection: {
      const Measurement& b = net.MeasurementAt(c.measurements[1]);
      return "intersectie din " + StationOf(net, a) + " (linia " + LineOf(a) + ") si " + StationOf(net, b) +
             " (linia " + LineOf(b) + ")";
    }
    case CandidateKind::kResection: {
      const Measurement& b = net.MeasurementAt(c.measurements[1]);
      const Measurement& d = net.MeasurementAt(c.measurements[2]);
      // A resection is read at the point itself, so it names the three sighted targets rather than
      // stations.
      return "retrointersectie pe " + net[a.point].name + ", " + net[b.point].name + ", " + net[d.point].name +
             " (liniile " + LineOf(a) + ", " + LineOf(b) + ", " + LineOf(d) + ")";
    }
  }
  // Reached only for a kind outside the enum.
  return std::string();
}

// Each part only when its field has a value.
void AppendDetail(std::string& line, const char* label, double value) {
  // A field without a value is left out together with its label.
  if (value == NO_VALUE) return;
  line += label;
  AppendFixed(line, value, 4, 5);
  line += "; ";
}

// A header per setup ("hi:" when it has an instrument height), its
// measurements by target (a reading face right with its face-left angles and
// "fata II"), and a rule; a point never set up has its header line alone.
void WriteMeasurementDetails(const Network& net, TextFile& report) {
  const std::string_view title = "Detalii masuratori:";
  const std::string rule(title.size(), '-');
  WriteTitle(report, title);
  std::string line;
  auto header = [&](const Statie& s, double instrumentHeight) {
    line = "Statia: ";
    line += s.name;
    line += ": ";
    if (instrumentHeight != NO_VALUE) {
      line += "hi:";
      AppendFixed(line, instrumentHeight, 4, 5);
    }
    report.WriteLine(line);
  };
  for (int32_t i = 0; i < net.Count(); ++i) {
    const Statie& s = net[i];
    if (net.SetupsOf(i).empty()) {
      header(s, NO_VALUE);
      report.WriteLine(rule);
      continue;
    }
    for (int32_t setup : net.SetupsOf(i)) {
      header(s, net.SetupAt(setup).instrumentHeight);
      for (int32_t k : net.MeasurementsOf(setup)) {
        const Measurement& L = net.MeasurementAt(k);
        // A sighting of the station itself shows only a zenith or a distance.
        if (!(L.zenith != NO_VALUE || L.distance != NO_VALUE || (L.point != i && L.direction != NO_VALUE))) continue;
        line = "-cu: ";
        line += net[L.point].name;
        line += ": ";
        AppendDetail(line, "Dir: ", L.direction);
        AppendDetail(line, "Zen: ", L.zenith);
        AppendDetail(line, "Dis: ", L.distance);
        AppendDetail(line, "hs: ", L.targetHeight);
        // Its angles are not the field book's: they were read face right.
        if (L.faceRight) line += "fata II; ";
        report.WriteLine(line);
      }
      report.WriteLine(rule);
    }
  }
}

// The setups, when a station was set up more than once (with one setup per
// station the station is the setup): station, field-book line, orientation.
void WriteSetups(const Network& net, TextFile& report) {
  bool reoccupied = false;
  // With no station set up twice this section is left out entirely.
  for (int32_t i = 0; i < net.Count(); ++i) reoccupied = reoccupied || net.SetupsOf(i).size() > 1;
  if (!reoccupied) return;
  WriteTitle(report, "STATIONARI (inregistrarile STN)");
  report.WriteLine("Statia  linia  orientarea (g)");
  std::string line;
  for (int32_t i = 0; i < net.Count(); ++i) {
    for (int32_t k : net.SetupsOf(i)) {
      const Setup& setup = net.SetupAt(k);
      line = net[i].name + "  " + std::to_string(setup.line) + "  ";
      // A setup without an orientation is shown as not oriented instead of as a number.
      if (setup.orientation == NO_VALUE) {
        line += "neorientata";
      } else {
        AppendFixed(line, setup.orientation, 0, 7);
      }
      report.WriteLine(line);
    }
  }
  report.EndLine();
}

}  // namespace

// ComputeProvisional calls this only when it has computed the coefficient.
void WriteCoefficientLines(Console& console, const ProvisionalResult& result) {
  console.WriteLine(CoefficientLine(result));
  console.WriteLine(StationCountLine(result));
}

void WriteFixConsoleLines(Console& console, const ProvisionalResult& result) {
  const Network& net = result.network;
  for (const PointFix& fix : result.fixes) {
    if (fix.resection) {
      console.WriteLine(ResectionHead(net, fix));
    } else {
      console.WriteLine("Statia " + net[fix.point].name + " calculata prin intersectii de vize din statiile " +
                        PairText(net, fix));
    }
    console.WriteLine(CoordinatePair(fix));
  }
}

void WriteWarningCount(Console& console, const ProvisionalResult& result) {
  const size_t n = result.warnings.size();
  // Writes nothing when there are no warnings; with one warning the line takes the singular.
  if (n == 0) return;
  console.WriteLine("Atentie: " + std::to_string(n) + (n == 1 ? " avertisment, listat" : " avertismente, listate") +
                    " la sfarsitul raportului.");
}

void WriteProvisionalReport(const ProvisionalResult& result, TextFile& report) {
  // The sections come in this order: options, coefficient block, local frame, fixes, coordinates,
  // determination, setups, measurement details, repeated measurements, the no-position cause and
  // the warnings with their count.
  if (!result.optionsLine.empty()) report.WriteLine(result.optionsLine);
  if (result.coefficientComputed) {
    report.EndLine();
    report.WriteLine("-------------");
    report.WriteLine(CoefficientLine(result));
    report.WriteLine(StationCountLine(result));
  }
  if (result.frame.on && result.localStart.started) WriteLocalFrame(result, report);
  for (const PointFix& fix : result.fixes) WriteFix(result.network, fix, report);
  WriteCoordinates(result, report);
  WriteDetermination(result, report);
  WriteSetups(result.network, report);
  WriteMeasurementDetails(result.network, report);
  WriteRepeatedMeasurements(result.network, result.repeated, report);
  if (!result.noPosition.empty()) {
    WriteHeading(report, "NICIUN PUNCT NU A PRIMIT COORDONATE");
    report.WriteLine(Capitalized(result.noPosition));
    report.WriteLine("Lista de coordonate (.PRO) si cea a desenului (.TXT) au ramas cum erau.");
  }
  if (!result.warnings.empty()) {
    WriteHeading(report, "AVERTISMENTE");
    for (const std::string& w : result.warnings) report.WriteLine(w);
    report.WriteLine("Avertismente: " + std::to_string(result.warnings.size()));
  }
}

// One text per warning, each starting with the field book's name and the point. deviations is
// indexed like candidates, so a disagreement must carry one deviation per candidate.
std::vector<std::string> CandidateWarningTexts(const Network& network, const std::vector<CandidateWarning>& warnings,
                                               const std::string& book) {
  std::vector<std::string> texts;
  for (const CandidateWarning& w : warnings) {
    std::string text = book + ", punctul " + network[w.point].name + ": ";
    std::string list;
    for (size_t k = 0; k < w.candidates.size(); ++k) {
      if (k > 0) list += "; ";
      const Candidate& c = w.candidates[k];
      // An absurd height names only the station and line of its single measurement, without a
      // deviation.
      if (w.kind == CandidateWarning::Kind::kAbsurdHeight) {
        const Measurement& m = network.MeasurementAt(c.measurements[0]);
        list += "din " + StationOf(network, m) + " (linia " + LineOf(m) + ")";
        continue;
      }
      list += Describe(network, c);
      if (w.kind == CandidateWarning::Kind::kDisagree) {
        list += " la ";
        AppendFixed(list, w.deviations[k], 0, 3);
        list += " m";
      }
    }
    switch (w.kind) {
      case CandidateWarning::Kind::kDisagree:
        text += "candidatii nu se potrivesc (toleranta 0.5 m + 0.0001 x lungimea vizei), posibila eroare grosolana: " +
                list + "; in toleranta: " + std::to_string(w.others) + ".";
        break;
      case CandidateWarning::Kind::kAbsurdPosition:
        text += w.kept ? "candidati lasati deoparte, in afara domeniului coordonatelor (peste 100000000 m): "
                       : "fara coordonate: toti candidatii sunt in afara domeniului coordonatelor (peste 100000000 m): ";
        text += list + ".";
        break;
      case CandidateWarning::Kind::kAbsurdHeight:
        text += w.kept ? "cote lasate deoparte, peste 100000 m in valoare absoluta, calculate "
                       : "fara cota: toate cotele calculate trec de 100000 m in valoare absoluta, ";
        text += list + ".";
        break;
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// Names each point left without a plane position, with the field-book lines that mention it. A
// point already reported as having only absurd candidates (absurd position, not kept) is skipped,
// so it is not reported twice.
std::vector<std::string> UnplacedPointTexts(const Network& network, const std::vector<CandidateWarning>& warnings,
                                            const std::string& book) {
  constexpr size_t kLinesNamed = 10;
  std::vector<bool> warned(static_cast<size_t>(network.Count()), false);
  for (const CandidateWarning& w : warnings) {
    if (w.kind == CandidateWarning::Kind::kAbsurdPosition && !w.kept) warned[static_cast<size_t>(w.point)] = true;
  }
  std::vector<std::string> texts;
  for (int32_t p = 0; p < network.Count(); ++p) {
    if (HasPosition(network[p]) || warned[static_cast<size_t>(p)]) continue;
    std::vector<int32_t> lines;
    for (int32_t k : network.SetupsOf(p)) {
      // A setup counts only when it has measurements; its own line is used. Each sighting of the
      // point adds that measurement's line.
      if (!network.MeasurementsOf(k).empty()) lines.push_back(network.SetupAt(k).line);
    }
    for (int32_t m : network.SightingsOf(p)) lines.push_back(network.MeasurementAt(m).line);
    if (lines.empty()) continue;  // named in nothing measured: nothing to place it by
    // The lines are sorted and at most ten are named. For example, 13 lines give ten numbers
    // followed by a note of 3 more.
    std::sort(lines.begin(), lines.end());
    std::string text = book + ", punctul " + network[p].name +
                       ": fara coordonate: nicio determinare sigura (intersectiile care taie sub 15 g sau peste "
                       "185 g si retrointersectiile langa cercul periculos sunt lasate deoparte); liniile";
    for (size_t k = 0; k < lines.size() && k < kLinesNamed; ++k) {
      text += ' ';
      AppendInt(text, lines[k]);
    }
    if (lines.size() > kLinesNamed) text += " si inca " + std::to_string(lines.size() - kLinesNamed);
    texts.push_back(text + ".");
  }
  return texts;
}

std::string UnsettledText(const ProvisionalResult& result) {
  std::string text = "Coordonatele provizorii nu s-au stabilizat in ";
  AppendInt(text, result.passes);
  text += " treceri de rafinare: cea mai mare deplasare in ultima a fost ";
  AppendFixed(text, result.lastChange, 0, 4);
  text += " m; verificati candidatii care nu se potrivesc.";
  return text;
}

// The digest takes each line exactly as written, so it changes with the decimals asked for.
std::string WriteCoordinateList(const Network& network, TextFile& file, int decimals) {
  ListDigest digest;
  std::string line;
  for (const Statie& s : network) {
    line = CoordinateLine(s.name, s.x, s.y, s.z, decimals);
    digest.AddLine(line);
    file.WriteLine(line);
  }
  return digest.Value();
}

}  // namespace geo
