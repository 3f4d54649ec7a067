#include "export/statistics_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "example_network.h"
#include "network/field_book.h"

namespace geo {
namespace {

using test::ExampleNetwork;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The page's texts line by line: those on one baseline, left to right,
// joined by a blank.
std::vector<std::string> PageLines(const Plan& page) {
  std::map<double, std::vector<const Primitive*>> rows;
  for (const Primitive& p : page.primitives) {
    if (p.shape == Primitive::Shape::kText && p.part == PlanPart::kPanel) rows[p.points[0].y].push_back(&p);
  }
  std::vector<std::string> lines;
  for (auto& [y, texts] : rows) {
    std::sort(texts.begin(), texts.end(), [](const Primitive* a, const Primitive* b) { return a->points[0].x < b->points[0].x; });
    std::string line;
    for (const Primitive* t : texts) line += (line.empty() ? "" : " ") + t->text;
    lines.push_back(line);
  }
  return lines;
}

// The report's lines of an observation without their labels: from, to,
// kind, v, r, w, MDB and the flag.
std::vector<std::string> ReportObservation(const std::string& line) {
  std::string plain = line;
  for (const char* label : {"v=", "r=", "w=", "MDB="}) {
    const size_t at = plain.find(label);
    if (at != std::string::npos) plain.replace(at, std::string(label).size(), " ");
  }
  std::vector<std::string> words = Words(plain);
  // The flag is one field of the page's table.
  if (words.size() > 8) {
    for (size_t k = 8; k < words.size(); ++k) words[7] += " " + words[k];
    words.resize(8);
  }
  return words;
}

TEST(StatisticsPage, TheExampleAsTheReportGivesIt) {
  ExampleNetwork run;
  ExportData data = run.Data();
  PlanOptions options;  // an A3 plan's statistics page is A4 as well
  options.date = "2025-03-14";
  const Plan page = BuildStatisticsPage(data, options);
  EXPECT_EQ(page.width, 210);
  EXPECT_EQ(page.height, 297);
  const std::vector<std::string> shown = PageLines(page);
  const auto has = [&](const std::string& line) { return std::find(shown.begin(), shown.end(), line) != shown.end(); };
  const auto after = [&](const std::string& heading) {
    const auto it = std::find(shown.begin(), shown.end(), heading);
    EXPECT_NE(it, shown.end()) << heading;
    return it == shown.end() ? shown.end() : it + 1;
  };

  // The report's last section of tests: the second plane iteration's.
  const std::vector<std::string> report = Lines(test::ReadFile(run.Path(".RAP")));
  size_t tests = 0;
  for (size_t k = 0; k < report.size(); ++k) {
    if (report[k] == "TESTE STATISTICE") tests = k;
  }
  ASSERT_GT(tests, 0u);
  // "Test global (chi patrat, 5%): s0=0.62450 f=14 interval pentru s0: 0.63408 - 1.36588  RESPINS (...)"
  const std::string& global = report[tests + 2];
  const std::vector<std::string> g = Words(global);
  ASSERT_GT(g.size(), 13u) << global;
  const std::string s0 = g[5].substr(3), f = g[6].substr(2), lower = g[10], upper = g[12], verdict = g[13];
  const std::string reason = global.substr(global.find(verdict) + verdict.size() + 1);
  EXPECT_EQ(verdict, "RESPINS");
  EXPECT_TRUE(has("s0 = " + s0 + "; f = " + f));
  EXPECT_TRUE(has("Test global (chi patrat, 5%): interval pentru s0: " + lower + " - " + upper));
  EXPECT_TRUE(has("Verdict: " + verdict + " " + reason)) << reason;
  // "Test pe observatii (Baarda, alfa 0.1%): |w| critic=3.291; MDB pentru puterea 80%: delta0=4.132"
  std::string outliers = report[tests + 3];
  for (const char* eq : {"critic=", "delta0="}) outliers.replace(outliers.find(eq), std::string(eq).size(), std::string(eq, std::string(eq).size() - 1) + " = ");
  EXPECT_TRUE(has(outliers)) << outliers;
  EXPECT_TRUE(has("Compensare 2D: iteratia 2; retea constransa pe reperi"));

  // The flagged observations and the largest |w|, row by row, with the
  // lines of their measurements in the field book.
  const FieldBook book = ReadFieldBook(run.Path(".RAW"));
  const auto expectRows = [&](size_t reportAt, const std::string& heading, size_t count) {
    auto row = after(heading) + 1;  // past the table's header
    for (size_t k = 0; k < count; ++k, ++row) {
      ASSERT_NE(row, shown.end());
      const std::vector<std::string> expected = ReportObservation(report[reportAt + k]);
      std::vector<std::string> cells = Words(*row);
      ASSERT_GE(cells.size(), 8u) << *row;
      const int32_t line = std::stoi(cells[7]);
      cells.erase(cells.begin() + 7);
      if (cells.size() > 8) {
        for (size_t c = 8; c < cells.size(); ++c) cells[7] += " " + cells[c];
        cells.resize(8);
      }
      if (expected.size() == 7) cells.resize(7);
      EXPECT_EQ(cells, expected) << report[reportAt + k];
      // The measurement on that line, of a sighting of `to` from a setup
      // of `from`.
      ASSERT_GT(line, 1);
      const FieldLine& measurement = book.lines[static_cast<size_t>(line - 1)];
      EXPECT_TRUE(measurement.IsMeasurement()) << line;
      EXPECT_EQ(book.lines[static_cast<size_t>(line - 2)].name, expected[1]) << line;
      std::string station;
      for (int32_t l = line - 2; l >= 0 && station.empty(); --l) {
        if (book.lines[static_cast<size_t>(l)].record == Record::kSetup) station = book.lines[static_cast<size_t>(l)].name;
      }
      EXPECT_EQ(station, expected[0]) << line;
    }
  };
  size_t flaggedAt = 0, largestAt = 0;
  for (size_t k = tests; k < report.size(); ++k) {
    if (report[k].rfind("Observatii semnalate: ", 0) == 0 && flaggedAt == 0) flaggedAt = k;
    if (report[k] == "Cele mai mari |w|:" && largestAt == 0) largestAt = k;
  }
  ASSERT_GT(flaggedAt, 0u);
  ASSERT_GT(largestAt, 0u);
  const size_t flagged = std::stoul(report[flaggedAt].substr(22));
  EXPECT_EQ(flagged, 2u);
  expectRows(flaggedAt + 1, report[flaggedAt], flagged);
  expectRows(largestAt + 1, "Cele mai mari |w|", 10);

  // The points' precision: the report's columns but the 95 % ones.
  size_t pointsAt = 0;
  for (size_t k = 0; k < report.size(); ++k) {
    if (report[k].rfind("Punct  sx  sy  sp  a  b  orientare_a", 0) == 0) pointsAt = k;
  }
  ASSERT_GT(pointsAt, 0u);
  auto row = after("Precizia punctelor (m, 1 sigma): 5 puncte") + 1;
  for (size_t k = pointsAt + 1; k < report.size() && Words(report[k]).size() == 9; ++k, ++row) {
    ASSERT_NE(row, shown.end());
    std::vector<std::string> expected = Words(report[k]);
    expected.resize(7);
    EXPECT_EQ(Words(*row), expected) << report[k];
  }

  // The histogram counts every tested observation: the rows of the
  // observation file with a w.
  size_t tested = 0;
  for (const std::string& line : Lines(test::ReadFile(run.Path(".OBS.csv")))) {
    const std::vector<std::string> fields = [&] {
      std::vector<std::string> out(1);
      for (char c : line) {
        if (c == ',') {
          out.emplace_back();
        } else {
          out.back() += c;
        }
      }
      return out;
    }();
    if (fields.size() == 11 && fields[7] != "w" && !fields[7].empty()) ++tested;
  }
  EXPECT_TRUE(has("Reziduurile standardizate w (n = " + std::to_string(tested) +
                  ") si densitatea normala standard"));
}

TEST(StatisticsPage, WithoutAPlaneAdjustmentItSaysSo) {
  ExampleNetwork run(0);
  const Plan page = BuildStatisticsPage(run.Data(), PlanOptions{});
  const std::vector<std::string> shown = PageLines(page);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Nicio compensare 2D de la coordonatele provizorii."), shown.end());
}

}  // namespace
}  // namespace geo
