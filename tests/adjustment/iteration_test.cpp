/*
 * Tests of the iteration helpers. LargestCorrection keeps the correction of largest magnitude,
 * with its sign. EquationLine formats one equation and leaves out zero coefficients.
 * RunNextIteration turns a failure inside a model's FormEquations into a RunError that names the
 * measurement, setup or point the model's WorkPlace last marked. FailingModel drives that last
 * test: it only runs the given failure against `place`. After each failure, the iteration count
 * and the last correction must keep their starting values.
 */
#include "adjustment/iteration.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "network/coordinate_list.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

TEST(LargestCorrection, LargestMagnitudeWithItsSign) {
  struct Case {
    std::vector<double> corrections;
    double expected;
  };
  // Ties keep the first value seen: {0.2, -0.2} gives 0.2, not -0.2. With nothing added, Value()
  // reports -100000.
  for (const Case& c : {Case{{-0.5, 0.01}, -0.5}, Case{{0.01, -0.5, 0.3}, -0.5}, Case{{-0.2, -0.3}, -0.3},
                        Case{{0.2, -0.2}, 0.2}, Case{{0, 0.002, -0.001}, 0.002}, Case{{0.0}, 0.0},
                        Case{{}, -100000}}) {
    LargestCorrection largest;
    for (double v : c.corrections) largest.Add(v);
    EXPECT_EQ(largest.Value(), c.expected) << c.corrections.size();
  }
}

TEST(EquationLine, ShowsTheCoefficientsThatAreNotZero) {
  EXPECT_EQ(EquationLine("B2", 4, 0.01, {{" a(", 0, -1.0}, {" b(", 1, 1.0}}),
            "-cu B2: pij=4.0000000 lij=0.0100000 a(0)=-1.0000000 b(1)=1.0000000");
  // Both 0.0 and -0.0 count as zero and are dropped. Values print with seven decimals, so
  // -0.0000123 stays exact.
  EXPECT_EQ(EquationLine("P", 561438.51471, -0.0000123, {{" a(", 3, 0.0}, {" b(", 4, -0.0}, {" a(", 0, 2.5}}),
            "-cu P: pij=561438.5147100 lij=-0.0000123 a(0)=2.5000000");
}

// A model whose equations fail where `fail` says, as a failed operation of
// one of its steps would.
class FailingModel : public ObservationModel {
 public:
  explicit FailingModel(std::function<void(WorkPlace&)> fail) : fail_(std::move(fail)) {}
  // The failure runs before anything else. The empty store is returned only if `fail_` does not
  // throw, and then the test's ADD_FAILURE reports it.
  EquationStore FormEquations(Network& /*network*/) override {
    fail_(place);
    return EquationStore();
  }
  // The remaining overrides return empty values; every case throws in FormEquations.
  LsqOptions SolutionOptions(const Network&, bool) const override { return {}; }
  CheckVerdict TakeSolution(const Network&, const LsqResult&) override { return {}; }
  void ApplyCorrections(Network&) const override {}
  void WriteEquations(const Network&, TextFile&) const override {}
  void WriteCheck(const Network&, TextFile&) const override {}
  void WriteResults(const Network&, const LsqResult&, TextFile&) const override {}
  std::string WriteLists(const Network&, const std::string&, OutputFiles&) const override { return {}; }
  std::string WriteClosing(const Network&, TextFile&) const override { return {}; }
  std::string ConvergenceLine(const Network&) const override { return {}; }
  double MaxCorrection() const override { return 0; }
  double PointCorrection(int32_t) const override { return 0; }
  std::vector<Observation> EquationObservations() const override { return {}; }
  bool AprioriUnitWeight() const override { return true; }
  void WritePointPrecision(const Network&, const LsqResult&, const AdjustmentTests&, TextFile&,
                           TextFile&) const override {}
  std::string UnknownName(const Network&, int32_t) const override { return {}; }
  bool Observed() const override { return false; }

 private:
  std::function<void(WorkPlace&)> fail_;
};

// A failed operation of an iteration is blamed on what it was working on:
// the measurement or the setup by its line in the field book, a point by
// its name; never on the coordinate list the program wrote. The state stays
// as it was.
TEST(RunNextIteration, BlamesAFailureOnItsCause) {
  test::TempDir dir;
  ModuleState state;
  state.baseName = dir.File("net");
  // Index 0 is A and index 1 is B, so the expected details name "A -> B" and "B".
  for (const char* name : {"A", "B"}) {
    Statie& s = state.network[state.network.Add(name)];
    s.x = s.y = s.z = 100;
  }
  // The coordinate list and an empty report exist beforehand, so the error each case sees comes
  // from its model.
  test::WriteFile(state.baseName + ".PRO", test::CrLf({"A  100.00000  100.00000  100.00000",
                                                       "B  100.00000  100.00000  100.00000"}));
  test::WriteFile(state.baseName + ".RAP", "");
  const IterationKind kind{"=", "=  Iteratia 2D ", " =", ".", ".IDX", "s0=", ".OBS.csv", ".PTS.csv",
                           "Compensare 2D", "", "coordonatelor", true};
  const std::string book = MakeFileName(state.baseName, ".RAW");
  struct Case {
    const char* what;
    std::function<void(WorkPlace&)> fail;
    int code;
    std::string file;
    int32_t line;
    std::string detail;
  };
  // The last case maps std::bad_alloc to kOutOfMemory, with a detail that counts the network's 2
  // points.
  const Case cases[] = {
      {"a measurement",
       [](WorkPlace& p) {
         p.Measurement(35, 0, 1);
         throw RunError(kDivisionByZero);
       },
       kDivisionByZero, book, 35, "Compensare 2D, iteratia 1: calculul s-a oprit la masuratoarea A -> B."},
      {"a setup",
       [](WorkPlace& p) {
         p.Setup(12, 1);
         throw RunError(kFloatOverflow);
       },
       kFloatOverflow, book, 12, "Compensare 2D, iteratia 1: calculul s-a oprit la statia B."},
      {"a point",
       [](WorkPlace& p) {
         p.Point(1);
         throw RunError(kInvalidFloatOp);
       },
       kInvalidFloatOp, "", 0, "Compensare 2D, iteratia 1: calculul s-a oprit la punctul B."},
      {"the network as a whole", [](WorkPlace&) { throw RunError(kInvalidFloatOp); }, kInvalidFloatOp, book, 0,
       "Compensare 2D, iteratia 1: calculul s-a oprit."},
      {"out of memory", [](WorkPlace&) { throw std::bad_alloc(); }, kOutOfMemory, book, 0,
       "Puncte in retea: 2; memoria nu ajunge pentru matricele intermediare: debifati \"Scrie matricele "
       "intermediare\" (velmora-cli --no-dumps), iar compensarea foloseste mult mai putina memorie."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingModel model(c.fail);
    test::FakeConsole console;
    int32_t count = 0;
    // NO_VALUE and 0 are the values to compare against afterwards, proving a failed iteration
    // leaves both untouched.
    double last = NO_VALUE;
    try {
      RunNextIteration(state, count, last, kind, model, console, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.file(), c.file);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.detail(), c.detail);
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(last, NO_VALUE);
  }
}

}  // namespace
}  // namespace geo
