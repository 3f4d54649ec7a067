// The sparse normal equations of generated plane networks (a square mesh of
// points, each sighting its eight neighbours with a direction and a
// distance): constrained on two known points, and free. Every solution forms
// the corrections and the cofactor entries of the unknowns that share an
// equation, as the adjustments ask for them. Counters: unknowns, stored entries of the factor,
// the seconds of each stage, and the process's peak memory.
//   bench_sparse_normal [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "normal_system_generator.h"
#include "numeric/sparse_normal.h"

namespace {

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_SparseNormal(benchmark::State& state) {
  const auto side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  const bool free = state.range(1) != 0;
  const geo::bench::MeshNetwork net = geo::bench::Mesh(side, side, 7);
  std::vector<bool> known(net.points.size(), false);
  if (!free) known.front() = known.back() = true;
  const geo::bench::GeneratedEquations eq = geo::bench::PlaneEquations(net, known, 8);
  std::vector<int32_t> column;
  const geo::SparseRows a = geo::bench::KeptColumns(eq.a, column);
  geo::SparseNormalTimings timings;
  size_t entries = 0;
  for (auto _ : state) {
    timings = geo::SparseNormalTimings();
    const geo::SparseNormalSolution s = geo::SolveSparseNormal(a, eq.p, eq.l, free ? 3 : 0, {}, &timings, {}, true);
    if (!s.solved) state.SkipWithError("not solved");
    entries = s.patternCofactor.size();
    benchmark::DoNotOptimize(s.patternCofactor.data());
  }
  state.counters["unknowns"] = a.cols;
  state.counters["equations"] = a.rows;
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["factorNZ"] = static_cast<double>(timings.factorEntries);
  state.counters["assembly"] = timings.assembly;
  state.counters["ordering"] = timings.ordering;
  state.counters["factor"] = timings.factor;
  state.counters["inverse"] = timings.inverse;
  state.counters["rest"] = timings.rest;
  state.counters["peakMB"] = PeakMegabytes();
}

}  // namespace

// Points, free (1) or constrained (0).
BENCHMARK(BM_SparseNormal)->ArgsProduct({{1000, 10000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
