// How far the provisional coordinates of generated noisy networks lie from
// the truth, and how long they take: the median, the 99th percentile and
// the largest distance of the placed points from their true positions, the
// points left without coordinates, the refinement passes.
//
//   provisional_accuracy POINTS [free] [--control-every K] [--seed S]
//
// The noise is 5 cc on the directions, 10 cc on the zenith angles and
// 2 mm + 2 ppm on the distances; one point in 20 is a control point unless
// --control-every says otherwise.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "network_generator.h"
#include "network/readers.h"
#include "provisional/passes.h"
#include "provisional/provisional.h"
#include "textfile/errors.h"

namespace {

// The processor time of this thread: what the computation costs, whatever
// else the machine runs.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: provisional_accuracy POINTS [free] [--control-every K] [--seed S]\n");
    return 2;
  }
  geo::bench::NetworkOptions options;
  options.points = std::atoi(argv[1]);
  options.noise = true;
  options.distancePpm = 2;
  options.controlEvery = 20;
  bool free = false;
  for (int a = 2; a < argc; ++a) {
    if (std::strcmp(argv[a], "free") == 0) {
      free = true;
    } else if (std::strcmp(argv[a], "--control-every") == 0 && a + 1 < argc) {
      options.controlEvery = std::atoi(argv[++a]);
    } else if (std::strcmp(argv[a], "--seed") == 0 && a + 1 < argc) {
      options.seed = std::strtoull(argv[++a], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[a]);
      return 2;
    }
  }
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-provisional-accuracy-" + std::to_string(options.points));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string base = (dir / "net").string();
  const geo::bench::GeneratedNetwork net = geo::bench::GenerateNetwork(options);
  geo::bench::WriteNetworkFiles(net, base);

  geo::bench::QuietConsole console;
  const auto start = std::chrono::steady_clock::now();
  geo::ProvisionalResult result;
  try {
    const geo::FieldBook book = geo::ReadFieldBook(base + ".RAW");
    geo::ControlList controls(base + ".REP");
    const auto read = std::chrono::steady_clock::now();
    result = geo::ComputeProvisional(book, controls, !free, false, console);
    const auto end = std::chrono::steady_clock::now();
    // The passes alone, on the network as read.
    geo::Network network;
    geo::ControlPointData data;
    geo::ControlList again(base + ".REP");
    geo::ReadStations(book, !free, again, network, data);
    std::vector<geo::FieldBookWarning> warnings;
    geo::ReadSightings(book, network, warnings);
    const double passesStart = CpuSeconds();
    geo::PassContext ctx(network, console);
    geo::RunPasses(ctx, data);
    const double passes = CpuSeconds() - passesStart;
    std::vector<double> off;
    int missing = 0;
    for (const geo::bench::TruePoint& p : net.points) {
      const geo::Statie& s = result.network[result.network.Find(p.name)];
      if (!geo::HasPosition(s)) {
        ++missing;
        continue;
      }
      off.push_back(std::hypot(s.x - p.x, s.y - p.y));
    }
    std::sort(off.begin(), off.end());
    auto at = [&](double q) { return off.empty() ? 0.0 : off[std::min(off.size() - 1, size_t(q * double(off.size())))]; };
    int disagreeing = 0;
    for (const std::string& w : result.warnings) disagreeing += w.find("nu se potrivesc") != std::string::npos;
    std::printf("%7d points %-11s read %6.3f s  provisional %6.3f s (passes %6.3f s of processor time)  refinement passes %2d%s  "
                "from the truth: median %.4f m  p99 %.4f m  largest %.4f m  without coordinates %d  "
                "points whose candidates disagree %d\n",
                options.points, free ? "free" : "constrained",
                std::chrono::duration<double>(read - start).count(),
                std::chrono::duration<double>(end - read).count(), passes, result.passes,
                result.settled ? "" : " (not settled)", at(0.5), at(0.99), off.empty() ? 0.0 : off.back(), missing,
                disagreeing);
  } catch (const geo::RunError& e) {
    std::printf("%7d points: STOPPED: %s\n", options.points, geo::ErrorBoxText(e).c_str());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
