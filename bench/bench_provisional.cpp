// Times the provisional computation on generated networks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "network/readers.h"
#include "network_generator.h"
#include "provisional/passes.h"
#include "provisional/provisional.h"
#include "textfile/textfile.h"

namespace {

// One folder per size and mode, written once.
std::string NetworkBase(int points, bool noise) {
  // The cache lives for the whole process, so each size and mode is generated and written only
  // once. That happens before any timed loop starts.
  static std::map<std::pair<int, bool>, std::string> made;
  auto& base = made[{points, noise}];
  if (base.empty()) {
    const auto dir = std::filesystem::temp_directory_path() / "velmora-bench-provisional";
    std::filesystem::create_directories(dir);
    // The last letter of the name keeps the noisy (n) and exact (e) networks of one size apart.
    base = (dir / ("net" + std::to_string(points) + (noise ? "n" : "e"))).string();
    geo::bench::NetworkOptions opt;
    opt.points = points;
    opt.noise = noise;
    geo::bench::WriteNetworkFiles(geo::bench::GenerateNetwork(opt), base);
  }
  return base;
}

// The passes of the provisional computation, counted.
int CountPasses(const std::string& base, int32_t constrained) {
  geo::bench::QuietConsole console;
  // Reads the field book and the control list and calls ComputeProvisional directly, only to learn
  // how many passes it took.
  const geo::FieldBook book = geo::ReadFieldBook(base + ".RAW");
  geo::ControlList controls(base + ".REP");
  return geo::ComputeProvisional(book, controls, constrained == 1, false, console).passes;
}

void BM_Provisional(benchmark::State& st) {
  // range(0) is the point count; range(1) is 1 for constrained and 0 for free.
  const int points = int(st.range(0));
  const int32_t constrained = int32_t(st.range(1));
  const std::string base = NetworkBase(points, true);
  geo::bench::QuietConsole console;
  geo::ModuleState state;
  state.baseName = base;
  state.constrainedAdjustment = constrained;
  state.correctDistances = 1;
  // Every iteration recomputes on the same state, from the same files.
  for (auto _ : st) {
    geo::ComputeProvisionalCoordinates(state, console);
    // Using the result keeps the timed call from being optimised away.
    benchmark::DoNotOptimize(state.network.Count());
  }
  // Counted once after the timed loop, so the extra run adds nothing to the measured time.
  st.counters["passes"] = CountPasses(base, constrained);
  st.counters["points"] = points;
}

}  // namespace

// Three sizes, each constrained and free, reported in milliseconds.
BENCHMARK(BM_Provisional)
    ->ArgNames({"points", "constrained"})
    ->Args({250, 1})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({250, 0})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
