/*
 * Builds one A4 portrait Plan page (210 x 297 mm) that reports the plane adjustment: a header
 * block, the global and outlier test lines, a histogram of the standardized residuals, two
 * observation tables and a point-precision table. A Column holds the current y and only moves it
 * down; Table and Histogram read column.y() and then advance it with Skip, so the sections must be
 * drawn in order from top to bottom. The flagged-observation and point tables are cut to the room
 * left above the frame's bottom, and a closing line names the CSV file holding the rest. Without a
 * plane adjustment the page stops after the file line.
 */
#include "export/statistics_page.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "export/painter.h"
#include "textfile/format.h"

namespace geo {

namespace {

// Page layout in mm: the frame sits 20 from the left edge and 10 from the other edges, and content
// is padded 6 inside it.
constexpr double kMarginLeft = 20;
constexpr double kMargin = 10;
constexpr double kPad = 6;
// Body text height and its line pitch; Line scales the pitch by size / kTextSize, so 2.2 text
// advances 4.0 * 2.2 / 2.4 ≈ 3.67 mm per line.
constexpr double kTextSize = 2.4;
constexpr double kLine = 4.0;
// Table text height and row pitch, both in mm.
constexpr double kTableSize = 2.2;
constexpr double kTableLine = 3.4;
// Histogram bin width in units of w, so each unit of the axis holds two bins.
constexpr double kBinWidth = 0.5;
constexpr Colour kBarGrey{200, 200, 200};

std::string Fixed(double v, int decimals) { return FormatFixed(v, 0, decimals); }

// Lines of text from the top down.
class Column {
 public:
  // y_ starts at top and only ever grows, through Heading, Line and Skip.
  Column(Painter& paint, double left, double width, double top) : paint_(paint), left_(left), width_(width), y_(top) {}
  // Leaves 2 mm above the heading, draws it 3.2 high with its baseline 3.2 below that, then
  // advances 5.5 so the next line starts clear of it.
  void Heading(const std::string& text) {
    y_ += 2;
    paint_.Text(PlanPart::kPanel, -1, {left_, y_ + 3.2}, text, 3.2);
    y_ += 5.5;
  }
  // Wraps to the column width; each wrapped line has its glyph tops at y_ (baseline at y_ + size *
  // kAscent) and moves y_ down by the pitch scaled to size.
  void Line(const std::string& text, double size = kTextSize) {
    for (const std::string& l : WrapText(text, width_, size)) {
      paint_.Text(PlanPart::kPanel, -1, {left_, y_ + size * kAscent}, l, size);
      y_ += kLine * size / kTextSize;
    }
  }
  double y() const { return y_; }
  void Skip(double by) { y_ += by; }

 private:
  Painter& paint_;
  double left_;
  double width_;
  double y_;
};

// A table of right-aligned numbers under a header, the first columns left
// aligned.
struct TableColumn {
  const char* title;
  double width;  // mm
  bool left;
};

// Draws the cells left to right, pairing cell c with column c; a row with fewer cells than columns
// leaves the remaining columns blank.
void TableRow(Painter& paint, double left, double y, const std::vector<TableColumn>& columns,
              const std::vector<std::string>& cells) {
  double x = left;
  for (size_t c = 0; c < columns.size() && c < cells.size(); ++c) {
    // Each cell is fitted to its column width less 1 mm, which keeps a gap between neighbouring
    // cells.
    const std::string text = FitText(cells[c], columns[c].width - 1, kTableSize);
    if (columns[c].left) {
      paint.Text(PlanPart::kPanel, -1, {x, y}, text, kTableSize);
    } else {
      // Right-aligned numbers end 1 mm short of the column's right edge, the same gap that FitText
      // left.
      paint.RightText(PlanPart::kPanel, {x + columns[c].width - 1, y}, text, kTableSize);
    }
    x += columns[c].width;
  }
}

// Draws the header row, a rule under it, then each row one kTableLine apart, and leaves column.y()
// below the last row.
void Table(Painter& paint, Column& column, double left, const std::vector<TableColumn>& columns,
           const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> titles;
  for (const TableColumn& c : columns) titles.push_back(c.title);
  TableRow(paint, left, column.y() + kTableSize * kAscent, columns, titles);
  const double width = std::accumulate(columns.begin(), columns.end(), 0.0,
                                       [](double sum, const TableColumn& c) { return sum + c.width; });
  // The rule sits 0.5 mm above the next row pitch, and the extra 0.6 in the skip keeps the first
  // body row clear of it.
  const double rule = column.y() + kTableLine - 0.5;
  paint.Line(PlanPart::kPanel, -1, {left, rule}, {left + width, rule}, kBlack, 0.15);
  column.Skip(kTableLine + 0.6);
  for (const std::vector<std::string>& row : rows) {
    TableRow(paint, left, column.y() + kTableSize * kAscent, columns, row);
    column.Skip(kTableLine);
  }
}

// Shared by the flagged and largest-|w| tables; the widths add up to 166 mm, within the 168 mm
// content width (180 mm frame less 2 x 6 padding).
const std::vector<TableColumn>& ObservationColumns() {
  static const std::vector<TableColumn> columns{{"De la", 22, true}, {"La", 22, true}, {"Tip", 10, true},
                                                {"v", 16, false},    {"r", 14, false}, {"w", 14, false},
                                                {"MDB", 16, false},  {"Linia", 14, false}, {"  Semnal", 38, true}};
  return columns;
}

// w and MDB appear only for a tested observation and the field-book line only when positive, "-"
// otherwise; the flag gets two leading spaces to line up under the "  Semnal" header.
std::vector<std::string> ObservationCells(const TestedObservation& o) {
  std::vector<std::string> cells{o.from, o.to, o.kind, Fixed(o.residual, 2), Fixed(o.redundancy, 3)};
  cells.push_back(o.tested ? Fixed(o.w, 2) : "-");
  cells.push_back(o.tested ? Fixed(o.mdb, 2) : "-");
  cells.push_back(o.line > 0 ? FormatInt(o.line) : "-");
  cells.push_back(o.flag.empty() ? std::string() : "  " + o.flag);
  return cells;
}

// Bars of the standardized residuals in bins of 0.5 from -4 to 4 (wider when
// a |w| is larger), the standard normal density scaled to their count, and
// the critical values.
void Histogram(Painter& paint, const PageRect& box, const PlaneTestSummary& t) {
  // The results come from t alone; nothing here changes the Painter's state beyond the primitives
  // it adds.
  const std::vector<double>& w = t.standardized;
  double reach = 4;
  // reach is the half-width of the axis: at least 4, rounded up to cover the largest |w| and the
  // critical value. A largest |w| of 5.3 gives reach 6 and bins = 2 * 6 / 0.5 = 24.
  for (double v : w) reach = std::max(reach, std::ceil(std::fabs(v)));
  reach = std::max(reach, std::ceil(t.critical));
  const size_t bins = static_cast<size_t>(std::lround(2 * reach / kBinWidth));
  std::vector<int64_t> counts(bins, 0);
  for (double v : w) {
    // Bin index floor((v + reach) / 0.5), clamped to 0..bins-1 so v exactly at +reach falls into
    // the last bin. With reach 4, v = -3.7 gives 0.3 / 0.5 = 0.6, bin 0.
    const size_t b = std::min(bins - 1, static_cast<size_t>(std::max(0.0, std::floor((v + reach) / kBinWidth))));
    ++counts[b];
  }
  const double n = static_cast<double>(w.size());
  // The count expected in a bin at w = 0 if the w were standard normal: n times the bin width
  // times the density at 0, 1 / sqrt(2 pi). n = 100 gives about 19.9.
  const double peak = n * kBinWidth / std::sqrt(2 * std::numbers::pi);
  // The count axis covers both the tallest bar and the curve's peak, with 10% headroom, rounded up
  // and at least 1: a peak of 19.9 gives ceil(21.9) = 22.
  double top = std::max(peak, static_cast<double>(*std::max_element(counts.begin(), counts.end())));
  top = std::max(1.0, std::ceil(top * 1.1));

  // The inset leaves 10 mm on the left for the count labels and 7 mm below for the w labels and
  // the axis title.
  const PageRect plot{box.left + 10, box.top + 2, box.right - 2, box.bottom - 7};
  // xOf maps -reach..reach onto the plot's width; yOf maps count 0 to the bottom and top to the
  // plot's top.
  const auto xOf = [&](double v) { return plot.left + (v + reach) / (2 * reach) * plot.Width(); };
  const auto yOf = [&](double c) { return plot.bottom - c / top * plot.Height(); };
  for (size_t b = 0; b < bins; ++b) {
    if (counts[b] == 0) continue;
    const double l = xOf(-reach + static_cast<double>(b) * kBinWidth), r = xOf(-reach + static_cast<double>(b + 1) * kBinWidth);
    const double y = yOf(static_cast<double>(counts[b]));
    paint.Polygon(PlanPart::kPanel, -1, {{l, y}, {r, y}, {r, plot.bottom}, {l, plot.bottom}}, kBlack, 0.15, true,
                  kBarGrey);
  }
  std::vector<PagePoint> curve;
  // The curve is sampled every 0.05 of w; the 1e-9 keeps the sample at +reach despite the rounding
  // that accumulates in v.
  for (double v = -reach; v <= reach + 1e-9; v += 0.05) {
    curve.push_back({xOf(v), yOf(peak * std::exp(-v * v / 2))});
  }
  paint.Polyline(PlanPart::kPanel, -1, std::move(curve), kSightingBlue, 0.3);
  // The critical lines and their label appear only when the outlier test was made.
  if (t.outlierTest) {
    for (double c : {-t.critical, t.critical}) {
      paint.Line(PlanPart::kPanel, -1, {xOf(c), plot.top}, {xOf(c), plot.bottom}, kWarning, 0.25);
    }
    paint.Text(PlanPart::kPanel, -1, {xOf(t.critical) + 0.8, plot.top + 2.5}, "|w| critic", 2.0, 0, kWarning);
  }
  paint.Line(PlanPart::kPanel, -1, {plot.left, plot.bottom}, {plot.right, plot.bottom}, kBlack, 0.2);
  paint.Line(PlanPart::kPanel, -1, {plot.left, plot.top}, {plot.left, plot.bottom}, kBlack, 0.2);
  // One tick and label per whole unit of w, from -reach to reach.
  for (int64_t v = -static_cast<int64_t>(reach); v <= static_cast<int64_t>(reach); ++v) {
    const double x = xOf(static_cast<double>(v));
    paint.Line(PlanPart::kPanel, -1, {x, plot.bottom}, {x, plot.bottom + 1}, kBlack, 0.2);
    paint.CentredText(PlanPart::kPanel, {x, plot.bottom + 3.6}, IntText(v), 2.0);
  }
  paint.CentredText(PlanPart::kPanel, {(plot.left + plot.right) / 2, plot.bottom + 6.6}, "w", 2.2);
  // About five count labels: step = ceil(top / 5), at least 1, so top 22 gives step 5 and labels
  // 0, 5, 10, 15, 20.
  const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(top / 5)));
  for (int64_t c = 0; c <= static_cast<int64_t>(top); c += step) {
    const double y = yOf(static_cast<double>(c));
    paint.Line(PlanPart::kPanel, -1, {plot.left - 1, y}, {plot.left, y}, kBlack, 0.2);
    paint.RightText(PlanPart::kPanel, {plot.left - 1.5, y + 0.7}, IntText(c), 2.0);
  }
}

}  // namespace

Plan BuildStatisticsPage(const ExportData& data, const PlanOptions& options) {
  Plan page;
  page.width = 210;
  page.height = 297;
  page.pageName = "A4 vertical";
  Painter paint(page.primitives);
  // The frame is 180 x 277 mm; every section is placed relative to it.
  const PageRect frame{kMarginLeft, kMargin, page.width - kMargin, page.height - kMargin};
  paint.Rect(PlanPart::kFrame, frame, kBlack, 0.5);
  // Content width: 180 - 2 x 6 = 168 mm.
  const double left = frame.left + kPad, width = frame.Width() - 2 * kPad;
  Column column(paint, left, width, frame.top + kPad);
  // The title is drawn directly rather than through the column, so Skip(8) reserves its height.
  paint.Text(PlanPart::kPanel, -1, {left, frame.top + kPad + 4}, "STATISTICA COMPENSARII 2D", 4.0);
  column.Skip(8);

  const PlaneSummary& plane = data.plane;
  const PlaneTestSummary& t = plane.tests;
  column.Line("Fisier: " + data.fieldBook + (options.date.empty() ? std::string() : "; data: " + options.date));
  // Without a plane adjustment the page holds only the title and the file line.
  if (!plane.present) {
    column.Line("Nicio compensare 2D de la coordonatele provizorii.");
    return page;
  }
  // A constrained network is reported as such even when t.local is also set.
  column.Line("Compensare 2D: iteratia " + FormatInt(data.planeIterations) + "; " +
              (t.constrained ? "retea constransa pe reperi"
               : t.local     ? "retea libera in sistem local"
                             : "retea libera"));
  column.Line(t.reduced ? "Distante reduse la planul de proiectie, coeficient " + Fixed(t.distanceCoefficient, 8)
                        : "Distante nereduse la planul de proiectie");
  column.Line("Ponderi a priori: directii 4 cc si centrare 2 mm, distante 5 mm");
  column.Heading("Testul global");
  // The s0 line is printed only when s0 was formed.
  if (plane.s0Formed) column.Line("s0 = " + Fixed(plane.s0, 5) + "; f = " + FormatInt(t.f));
  if (t.interval) {
    column.Line("Test global (chi patrat, 5%): interval pentru s0: " + Fixed(t.lower, 5) + " - " + Fixed(t.upper, 5));
    column.Line("Verdict: " + plane.verdict + (t.reason.empty() ? std::string() : " (" + t.reason + ")"));
  } else {
    column.Line("Test global imposibil (f = " + FormatInt(t.f) + ")");
  }
  column.Line(t.outlierTest ? "Test pe observatii (Baarda, alfa 0.1%): |w| critic = " + Fixed(t.critical, 3) +
                                  "; MDB pentru puterea 80%: delta0 = " + Fixed(t.delta0, 3)
                            : "Test pe observatii: fara test (f prea mic)");
  column.Line("(v si MDB in cc pentru directii, in mm pentru distante)", 2.2);

  column.Heading("Reziduurile standardizate w (n = " + FormatInt(static_cast<int32_t>(t.standardized.size())) +
                 ") si densitatea normala standard");
  // The histogram box is 55 mm high; the column moves past it plus 2 mm. With no residuals the
  // heading stands alone.
  if (!t.standardized.empty()) {
    const PageRect box{left, column.y(), left + width, column.y() + 55};
    Histogram(paint, box, t);
    column.Skip(box.Height() + 2);
  }

  column.Heading("Observatii semnalate: " + FormatInt(static_cast<int32_t>(t.flagged.size())));
  std::vector<std::vector<std::string>> rows;
  for (const TestedObservation& o : t.flagged) rows.push_back(ObservationCells(o));
  // The flagged ones may be many: as many as leave room for the rest.
  const double bottom = frame.bottom - kPad;
  // The number of rows of kTableLine that fit between the current y and bottom (281 mm) while
  // keeping reserve mm free; 0 once y is already past that point.
  const auto roomFor = [&](double reserve) {
    return static_cast<size_t>(std::max(0.0, (bottom - column.y() - reserve) / kTableLine));
  };
  // The flagged table keeps 150 mm for the later sections but still gets at least 3 rows: with y
  // at 120, (281 - 120 - 150) / 3.4 = 3.2 gives 3.
  const size_t flaggedRoom = std::max<size_t>(3, roomFor(150));
  if (rows.size() > flaggedRoom) {
    // When cut, the table keeps flaggedRoom - 1 rows and the last row gives the count left out: 40
    // flagged with room 10 keeps 9 rows and reports 31 more.
    const size_t more = rows.size() - (flaggedRoom - 1);
    rows.resize(flaggedRoom - 1);
    rows.push_back({"... inca " + FormatInt(static_cast<int32_t>(more)) + " (in fisierul .OBS.csv)"});
  }
  if (!rows.empty()) Table(paint, column, left, ObservationColumns(), rows);

  column.Heading("Cele mai mari |w|");
  rows.clear();
  for (const TestedObservation& o : t.largest) rows.push_back(ObservationCells(o));
  if (!rows.empty()) Table(paint, column, left, ObservationColumns(), rows);

  // The points' precision: all where they fit, else the least precise.
  std::vector<size_t> adjusted;
  // Only points that carry a precision are listed and counted.
  for (size_t i = 0; i < data.points.size(); ++i) {
    if (data.points[i].precision.present) adjusted.push_back(i);
  }
  // sp is the point's position error, sqrt(sx^2 + sy^2).
  const auto sp = [&](size_t i) {
    const PointPrecision& p = data.points[i].precision;
    return std::sqrt(p.sx * p.sx + p.sy * p.sy);
  };
  column.Heading("Precizia punctelor (m, 1 sigma): " + FormatInt(static_cast<int32_t>(adjusted.size())) + " puncte");
  // Two row pitches are kept back from the room left on the page.
  const size_t room = roomFor(kTableLine * 2);
  // The cut is made only when room exceeds 1. The stable sort puts the least precise points first
  // while keeping equal sp in index order, and one row of room goes to the note line.
  if (adjusted.size() > room && room > 1) {
    std::stable_sort(adjusted.begin(), adjusted.end(), [&](size_t a, size_t b) { return sp(a) > sp(b); });
    adjusted.resize(room - 1);
    column.Line("cele mai putin precise " + FormatInt(static_cast<int32_t>(room - 1)) +
                    "; toate in fisierul .PTS.csv",
                2.2);
  }
  // These widths add up to 140 mm.
  static const std::vector<TableColumn> pointColumns{{"Punct", 26, true}, {"sx", 18, false}, {"sy", 18, false},
                                                     {"sp", 18, false},   {"a", 18, false},  {"b", 18, false},
                                                     {"orientare_a", 24, false}};
  rows.clear();
  for (size_t i : adjusted) {
    const ExportPoint& p = data.points[i];
    const PointPrecision& q = p.precision;
    // A missing bearing of the ellipse shows as "-".
    rows.push_back({p.name, Fixed(q.sx, 5), Fixed(q.sy, 5), Fixed(sp(i), 5), Fixed(q.major, 5), Fixed(q.minor, 5),
                    q.bearing == NO_VALUE ? "-" : Fixed(q.bearing, 4)});
  }
  if (!rows.empty()) Table(paint, column, left, pointColumns, rows);
  return page;
}

}  // namespace geo
