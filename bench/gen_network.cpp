// gen_network N OUTBASE [--noise] [--ppm P] [--control-every K] [--seed S]:
// writes OUTBASE.RAW and OUTBASE.REP. --ppm adds P parts per million of the
// distance to the distances' noise (the realistic noise: --noise
// --ppm 2); --control-every makes one point in K a control point.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "network_generator.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_network N OUTBASE [--noise] [--ppm P] [--control-every K] [--seed S]\n");
    return 2;
  }
  geo::bench::NetworkOptions opt;
  opt.points = std::atoi(argv[1]);
  const std::string base = argv[2];
  for (int a = 3; a < argc; ++a) {
    if (std::strcmp(argv[a], "--noise") == 0) {
      opt.noise = true;
    } else if (std::strcmp(argv[a], "--ppm") == 0 && a + 1 < argc) {
      opt.distancePpm = std::strtod(argv[++a], nullptr);
    } else if (std::strcmp(argv[a], "--control-every") == 0 && a + 1 < argc) {
      opt.controlEvery = std::atoi(argv[++a]);
    } else if (std::strcmp(argv[a], "--seed") == 0 && a + 1 < argc) {
      opt.seed = std::strtoull(argv[++a], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[a]);
      return 2;
    }
  }
  try {
    const auto net = geo::bench::GenerateNetwork(opt);
    geo::bench::WriteNetworkFiles(net, base);
    std::printf("%d points, %d setups, %d sightings: %s.RAW, %s.REP\n", int(net.points.size()), net.setups,
                net.sightings, base.c_str(), base.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
