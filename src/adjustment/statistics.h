#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "adjustment/work_place.h"
#include "network/adjustment_summary.h"
#include "network/network.h"
#include "numeric/lsq.h"
#include "textfile/textfile.h"

namespace geo {

// What an equation observes, for the statistics and their files.
enum class ObservationKind { kDirection, kDistance, kHeightDifference };

struct Observation {
  int32_t from;
  int32_t to;
  ObservationKind kind;
  // As the equation uses it: the direction as read (grads, no offset), the
  // horizontal distance (m, reduced when asked), the height difference s cos z
  // (m).
  double observed;
  // The observation's line in the field book; 0 when not known.
  int32_t line = 0;
};

// "dir", "dist" or "dh", as the report and the files write the kind.
const char* KindText(ObservationKind kind);

enum class ObservationFlag { kNone, kBlunder, kUncontrolled };

// The statistics of one observation, in the equation's units (grads or m).
struct ObservationTest {
  double residual = 0;    // v = adjusted - observed
  double redundancy = 0;  // r = 1 - p a Q a^T
  // False when r is 0 (to rounding): nothing checks the observation, and w
  // and the MDB have no value.
  bool tested = false;
  double w = 0;    // v / sqrt(q_vv) (plane, sigma0 = 1), or Pope's tau v / (s0 sqrt(q_vv)) (heights)
  double mdb = 0;  // minimal detectable bias sigma delta0 / sqrt(r)
  ObservationFlag flag = ObservationFlag::kNone;
};

// The significance levels and power of the tests.
constexpr double kGlobalAlpha = 0.05;   // the global test, two-sided
constexpr double kOutlierAlpha = 0.001;  // each observation, two-sided
constexpr double kPower = 0.80;
constexpr double kUncontrolled = 0.1;   // a redundancy number below this

// The tests of one adjustment. The plane weights are 1/sigma^2 in the units
// of the equations, so its unit weight has the a priori value 1: the global
// test compares vT P v with the chi-squared distribution of f, and outliers
// are found by Baarda's data snooping. The height weights are relative: the
// a posteriori s0 scales them, with its 95 % confidence interval, and
// outliers are found by Pope's tau test.
struct AdjustmentTests {
  bool apriori = true;
  int32_t f = 0;
  bool s0Formed = false;
  double s0 = 0;
  // Plane: the interval s0 must fall in; heights: the confidence interval of
  // sigma0. Without values when f < 1.
  bool interval = false;
  double lower = 0;
  double upper = 0;
  bool accepted = false;  // plane: s0 within the interval
  // The critical value of |w| or |tau|; no outlier test without it.
  bool outlierTest = false;
  double critical = 0;
  double delta0 = 0;  // the bias, in sigmas, found with the power asked
  std::vector<Observation> observations;
  std::vector<ObservationTest> tests;  // in equation order
  std::vector<size_t> flagged;         // indices, in equation order
  std::vector<size_t> largest;         // the ten largest |w|, largest first

  // "ACCEPTAT" or "RESPINS" (plane), "" (heights or no test).
  std::string Verdict() const;
};

// The tests of a solved adjustment: its equations, their observations (in
// the same order) and the solution with the cofactor entries of the unknowns
// that share an equation. place, when given, follows the observation tested.
AdjustmentTests TestAdjustment(const EquationStore& equations, std::vector<Observation> observations,
                               const LsqResult& solution, bool apriori, WorkPlace* place = nullptr);

// The cofactor of two unknowns (by index) in a solution; 0 for a removed one.
double Cofactor(const LsqResult& solution, int32_t a, int32_t b);

// The precision of an adjusted point at one sigma, from the cofactors of its
// x and y and the unit weight s0: sx, sy, the mean position error
// sqrt(sx^2 + sy^2) and the ellipse (semi-axes, bearing of the major axis in
// grads; NO_VALUE when qxx = qyy).
struct Ellipse {
  double major = 0;
  double minor = 0;
  double bearing = 0;
};
Ellipse ErrorEllipse(double qxx, double qyy, double qxy, double s0);
// The factor of a one-sigma ellipse to 95 %: sqrt of the chi-squared 95 %
// quantile of 2 degrees of freedom.
double Ellipse95Factor();

// The report section "TESTE STATISTICE" (global test, flagged observations,
// the largest |w|); the point section is the caller's.
void WriteTests(const AdjustmentTests& tests, const Network& network, TextFile& report);
// The file of the observations (open for writing): a row per equation.
void WriteObservationFile(const AdjustmentTests& tests, const Network& network, TextFile& file);
// The line for the message box and the console.
std::string TestsSummaryLine(const AdjustmentTests& tests);
// Why the global test rejected, as the report gives it after the verdict;
// empty when it accepted or there was none.
std::string VerdictReason(const AdjustmentTests& tests);
// The tests as the report lists them, names and all, for the pages beside it.
PlaneTestSummary SummarizeTests(const AdjustmentTests& tests, const Network& network);

// A number for a comma-separated file: no padding, `decimals` decimals.
std::string CsvNumber(double value, int decimals);
// The same appended to line.
void AppendCsvNumber(std::string& line, double value, int decimals);
// A text field quoted when it holds a comma, a quote or a line end.
std::string CsvText(const std::string& text);

}  // namespace geo
