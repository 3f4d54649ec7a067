/*
 * Composes the text of the message box shown after an adjustment iteration. IterationBox puts the
 * iteration header and the success line first, then the caller's verdict and convergence lines,
 * then TestsBoxLines. Those lines are the s0 verdict, the count of flagged observations and, when
 * there is one, the observation with the largest statistic. TestsWarn and the iteration's own
 * flags decide whether the box warns.
 */
#include "app/summary_box.h"

#include <cmath>

#include "textfile/format.h"

namespace geo {

namespace {

// Appends s0 and then the interval's lower and upper bounds, five decimals each, every value after
// its label.
void AppendS0AndInterval(std::string& line, const AdjustmentTests& t, const char* s0Label, const char* intervalLabel) {
  line += s0Label;
  AppendFixed(line, t.s0, 0, 5);
  line += intervalLabel;
  AppendFixed(line, t.lower, 0, 5);
  line += " - ";
  AppendFixed(line, t.upper, 0, 5);
}

std::string VerdictLine(const AdjustmentTests& t) {
  std::string line;
  // Without the a priori test only s0 a posteriori is reported. It gives a message when s0 was not
  // formed, s0 alone when there is no interval, and otherwise s0 with its 95% interval.
  if (!t.apriori) {
    if (!t.s0Formed) return "s0 a posteriori: nu a putut fi calculat (nu sunt observatii de control)";
    if (!t.interval) {
      line = "s0 a posteriori: ";
      AppendFixed(line, t.s0, 0, 5);
      line += " (fara interval: f = ";
      AppendInt(line, t.f);
      return line + ")";
    }
    AppendS0AndInterval(line, t, "s0 a posteriori: ", ", interval de incredere 95%: ");
    return line;
  }
  // With the a priori test but no interval, the global test cannot be made; the line gives the
  // degrees of freedom f.
  if (!t.interval) {
    line = "Test global imposibil: f = ";
    AppendInt(line, t.f);
    return line + ", nu sunt observatii de control";
  }
  line = "Test global: " + t.Verdict();
  if (!t.accepted) {
    // A rejected test names the side of the interval. Below it points at a priori deviations that
    // are too pessimistic; above it points at gross errors.
    line += t.s0 < t.lower ? ": s0 sub interval, abaterile standard a priori sunt prea pesimiste"
                           : ": s0 peste interval, masuratorile se abat mai mult decat permite precizia "
                             "instrumentului; cautati erorile grosolane";
  }
  line += " (";
  AppendS0AndInterval(line, t, "s0=", ", interval ");
  return line + ")";
}

std::string FlaggedLine(const AdjustmentTests& t) {
  int64_t blunders = 0;
  // Counts the flagged observations marked kBlunder. The remaining flagged ones make the second
  // count, so 5 flagged with 2 blunders prints 2 and 3.
  for (size_t k : t.flagged) blunders += t.tests[k].flag == ObservationFlag::kBlunder ? 1 : 0;
  std::string line = "Observatii semnalate: ";
  AppendInt(line, static_cast<int64_t>(t.flagged.size()));
  if (!t.flagged.empty()) {
    line += " (erori grosolane posibile: ";
    AppendInt(line, blunders);
    line += ", necontrolate: ";
    AppendInt(line, static_cast<int64_t>(t.flagged.size()) - blunders);
    line += ")";
  }
  return line;
}

// Where to look first: the observation of the largest |w| (|tau|).
std::string WorstLine(const AdjustmentTests& t, const Network& network) {
  // Called only when largest is non-empty; its first index is taken as the worst observation.
  const size_t k = t.largest.front();
  const Observation& o = t.observations[k];
  std::string line = t.apriori ? "Cea mai mare |w|: " : "Cea mai mare |tau|: ";
  line += network[o.from].name;
  line += " - ";
  line += network[o.to].name;
  line += " (";
  line += KindText(o.kind);
  // The same value, tests[k].w, is labelled w or tau according to the apriori flag.
  line += t.apriori ? ") w=" : ") tau=";
  AppendFixed(line, t.tests[k].w, 0, 2);
  // The field-book line, once the observations carry it.
  if (o.line > 0) {
    line += ", linia ";
    AppendInt(line, o.line);
  }
  return line;
}

}  // namespace

std::vector<std::string> TestsBoxLines(const AdjustmentTests& tests, const Network& network) {
  std::vector<std::string> lines{VerdictLine(tests), FlaggedLine(tests)};
  // The worst-observation line is left out when largest is empty, so WorstLine never reads an
  // empty list.
  if (!tests.largest.empty()) lines.push_back(WorstLine(tests, network));
  return lines;
}

bool TestsWarn(const AdjustmentTests& tests) {
  for (size_t k : tests.flagged) {
    if (tests.tests[k].flag == ObservationFlag::kBlunder) return true;
  }
  // A blunder warns at once. s0 above the interval warns only when the a priori test ran and
  // rejected; s0 below never warns.
  return tests.apriori && tests.interval && !tests.accepted && tests.s0 > tests.upper;
}

BoxText IterationBox(const std::string& name, const IterationResult& result, const std::string& convergence,
                     const Network& network) {
  std::string head = name + ", iteratia ";
  AppendInt(head, result.number);
  head += "\r\n";
  // Without a solution the box is only the header and the iteration's message, and it always
  // warns.
  if (!result.solved) return {head + result.message, true};
  BoxText box;
  box.text = head + (result.success ? "COMPENSAREA A FOST FACUTA CU SUCCES !" : "SUNT ERORI LA COMPENSARE !");
  for (const std::string& line : result.verdictLines) box.text += "\r\n" + line;
  box.text += "\r\n" + convergence;
  for (const std::string& line : TestsBoxLines(result.tests, network)) box.text += "\r\n" + line;
  // Warns on a failed check, on divergence, or when the tests point at the data.
  box.warning = !result.success || result.diverging || TestsWarn(result.tests);
  return box;
}

}  // namespace geo
