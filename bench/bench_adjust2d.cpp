// Times one plane iteration on a generated network: equations, products,
// inverse and dump files, its peak memory, and beside it the time to write
// as many bytes as its dump files with plain buffered writes.
//
//   bench_adjust2d [points] [free|constrained] [iterations]
//   (default 500 points, constrained, 1 iteration; only the last is timed)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "adjust2d/plane_model.h"
#include "network_generator.h"
#include "provisional/provisional.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the whole process so far (every thread, user and system).
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Writes bytes in 64 KiB chunks through a buffered stream; returns seconds.
double PlainWrite(const std::string& file, uintmax_t bytes) {
  std::vector<char> chunk(1 << 16, '7');
  const auto start = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) std::exit(1);
  for (uintmax_t left = bytes; left > 0;) {
    const size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
    std::fwrite(chunk.data(), 1, n, f);
    left -= n;
  }
  std::fclose(f);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::atoi(argv[1]) : 500;
  const bool free = argc > 2 && std::string(argv[2]) == "free";
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-bench-adjust2d-" + std::to_string(points));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string base = (dir / "net").string();

  geo::bench::NetworkOptions options;
  options.points = points;
  options.noise = true;
  options.sightings = 4;
  geo::bench::WriteNetworkFiles(geo::bench::GenerateNetwork(options), base);

  geo::ModuleState state;
  state.baseName = base;
  state.constrainedAdjustment = free ? 0 : 1;
  geo::bench::QuietConsole console;
  geo::ComputeProvisionalCoordinates(state, console);
  const double peakBefore = PeakMegabytes();

  const int iterations = argc > 3 ? std::atoi(argv[3]) : 1;
  for (int k = 1; k < iterations; ++k) {
    const geo::PlaneIteration it = geo::Adjust2DIteration(state, console);
    std::printf("iteration %d: %s\n", k, it.result.message.c_str());
  }
  geo::IterationTimings t;
  // The click and the plain write each start with nothing of earlier writes
  // left to flush to the disk beside them.
  sync();
  const double processorBefore = ProcessorSeconds();
  const geo::PlaneIteration last = geo::Adjust2DIteration(state, console, &t);
  const double processor = ProcessorSeconds() - processorBefore;
  const double peak = PeakMegabytes();

  // The size of the problem, from the dumps' headers.
  int m = 0, u = 0;
  if (std::FILE* f = std::fopen((base + ".A").c_str(), "rb")) {
    if (std::fscanf(f, "%d %d", &m, &u) != 2) m = u = 0;
    std::fclose(f);
  }
  uintmax_t dumpBytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".RAW" && ext != ".REP" && ext != ".RAP" && ext != ".PRO" && ext != ".TXT" && ext != ".RAD") {
      dumpBytes += entry.file_size();
    }
  }
  // The plain write varies by half from one run to the next on a shared
  // machine: the median of three, each from a synced disk and a new file.
  std::vector<std::pair<double, double>> plains;  // seconds, processor seconds
  for (int k = 0; k < 3; ++k) {
    std::filesystem::remove(base + ".PLAIN");
    sync();
    const double before = ProcessorSeconds();
    const double seconds = PlainWrite(base + ".PLAIN", dumpBytes);
    plains.emplace_back(seconds, ProcessorSeconds() - before);
  }
  std::sort(plains.begin(), plains.end());
  const double plain = plains[1].first;
  const double plainProcessor = plains[1].second;

  // The dump files are written beside the computation: their own time is not
  // part of the sum, the time waited for them is.
  const double other = t.total - t.equations - t.lsq.products - t.lsq.inverse - t.lsq.dumpWait;
  const double solveOther = t.solve - t.lsq.products - t.lsq.inverse - t.lsq.dumpWait;
  std::printf("plane iteration, %d points (%zu stations), %s: %d equations, %d unknowns\n", points,
              static_cast<size_t>(state.network.Count()), free ? "free" : "constrained", m, u);
  std::printf("  equations      %8.3f s\n", t.equations);
  std::printf("  products       %8.3f s\n", t.lsq.products);
  std::printf("  inverse        %8.3f s\n", t.lsq.inverse);
  std::printf("  dump files     %8.3f s  (%.1f MB, written beside the computation; waited for %.3f s)\n", t.lsq.dumps,
              static_cast<double>(dumpBytes) / 1e6, t.lsq.dumpWait);
  std::printf("  rest           %8.3f s  (check, ellipses, lists %.3f; solver's own work %.3f)\n", other, t.results,
              solveOther);
  std::printf("  whole          %8.3f s\n", t.total);
  std::printf("  plain write    %8.3f s  of the same bytes (median of three); ratio %.2f (target <= 2)\n", plain,
              t.total / plain);
  // On a machine shared with other work the times above depend on the share
  // of the processors the program gets; processor time depends on it less.
  std::printf("  processor      %8.3f s  all threads (plain write %.3f s)\n", processor, plainProcessor);
  std::printf("  peak memory    %8.1f MB  (%.1f MB before the iteration; target < 1500)\n", peak, peakBefore);
  std::printf("  %s\n", last.result.message.c_str());
  // VELMORA_BENCH_KEEP=1 keeps the files (to compare the outputs of two builds).
  const char* keep = std::getenv("VELMORA_BENCH_KEEP");
  if (keep == nullptr || std::string(keep) != "1") std::filesystem::remove_all(dir);
  return 0;
}
