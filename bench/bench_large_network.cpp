// Times a whole run on a generated network with the matrix files off:
// provisional coordinates, one plane and one height iteration, with the peak
// memory. One size per process, so that the peak is that size's own.
//
//   bench_large_network POINTS [free]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adjust1d/height_model.h"
#include "adjust2d/plane_model.h"
#include "network_generator.h"
#include "provisional/provisional.h"
#include "textfile/errors.h"

namespace {

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plane click's largest coordinate correction, from its message.
std::string LargestCoordinateCorrection(const std::string& message) {
  const std::string key = "Corectia maxima a coordonatelor (m):";
  const size_t at = message.find(key);
  if (at == std::string::npos) return "-";
  const size_t from = at + key.size();
  return message.substr(from, message.find_first_of("\r\n", from) - from);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_large_network POINTS [free]\n");
    return 2;
  }
  const int points = std::atoi(argv[1]);
  const bool free = argc > 2 && std::string(argv[2]) == "free";
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-bench-large-" + std::to_string(points) + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string base = (dir / "net").string();
  geo::bench::NetworkOptions options;
  options.points = points;
  // The noise of a field survey, with one control point in 20, as in
  // converge_at_scale.sh.
  options.noise = true;
  options.distancePpm = 2;
  options.controlEvery = 20;
  const auto net = geo::bench::GenerateNetwork(options);
  geo::bench::WriteNetworkFiles(net, base);

  geo::ModuleState state;
  state.baseName = base;
  state.constrainedAdjustment = free ? 0 : 1;
  state.writeDumps = false;
  geo::bench::QuietConsole console;
  const double before = PeakMegabytes();
  // An iteration that diverged or stopped says so in its line: the largest
  // correction, and the error's message rather than the end of the process.
  double provisional = 0, plane = 0, height = 0;
  geo::IterationTimings t;
  bool planeSolved = false, heightSolved = false;
  std::string largestCorrection = "-";
  std::string failure;
  try {
    provisional = Seconds([&] { geo::ComputeProvisionalCoordinates(state, console); });
    plane = Seconds([&] {
      const geo::PlaneIteration it = geo::Adjust2DIteration(state, console, &t);
      planeSolved = it.result.solved;
      largestCorrection = LargestCoordinateCorrection(it.result.message);
    });
    height = Seconds([&] { heightSolved = geo::Adjust1DIteration(state, console).result.solved; });
  } catch (const geo::RunError& e) {
    failure = "  STOPPED: " + geo::ErrorBoxText(e);
    for (char& c : failure) {
      if (c == '\r' || c == '\n') c = ' ';
    }
  }
  const double peak = PeakMegabytes();
  std::printf("%7d points %6d setups %7d sightings %-11s provisional %7.3f s  plane %7.3f s (solve %7.3f)  "
              "height %7.3f s  total %7.3f s  peak %7.1f MB (generator %.1f)  largest correction %s m%s%s\n",
              points, net.setups, net.sightings, free ? "free" : "constrained", provisional, plane, t.solve, height,
              provisional + plane + height, peak, before, largestCorrection.c_str(),
              planeSolved && heightSolved ? "" : "  NOT SOLVED", failure.c_str());
  const geo::SparseNormalTimings& sp = t.lsq.sparse;
  std::printf("  plane click: equations %.3f  local %.3f  assembly %.3f  ordering %.3f  factor %.3f  inverse %.3f  "
              "rest %.3f  analysis %.3f  conclude %.3f  check %.3f  statistics %.3f  writing %.3f  (factor entries %zu)\n",
              t.equations, t.lsq.local, sp.assembly, sp.ordering, sp.factor, sp.inverse, sp.rest, sp.analysis,
              t.lsq.conclude, t.check, t.statistics, t.total - t.equations - t.solve - t.check - t.statistics,
              sp.factorEntries);
  std::filesystem::remove_all(dir);
  return 0;
}
