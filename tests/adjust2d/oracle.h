#pragma once
// An independent least-squares adjustment of a plane network, for checking
// the iterations: Gauss-Newton on the observations as measured, iterated
// until the corrections vanish, solved in long double.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "network/network.h"

namespace geo::test {

struct OracleObservation {
  int32_t from;
  int32_t to;
  bool direction;  // else a horizontal distance
  double residual;
  double redundancy;
};

struct OracleResult {
  std::map<std::string, std::pair<double, double>> xy;  // every placed point
  std::vector<double> orientations;  // per setup, grads; NO_VALUE without a direction
  int32_t f = 0;
  double s0 = 0;
  std::vector<OracleObservation> observations;  // directions first, then distances, as the program orders them
  // The relative error ellipse (semi-axes, m) of each sighting with a
  // direction, scaled with s0.
  std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> ellipses;
  int iterations = 0;
};

// The network's observations (distances times k) from the coordinates of
// start (names not in it keep the network's); control points fixed when
// constrained. The weights are those of the program: a direction
// 1 / ((rho 0.002 / D)^2 + 1.6e-7) in grads, a distance 1e6 / (5 + 0.003 D /
// 1000)^2 in metres.
OracleResult AdjustByGaussNewton(const Network& network, bool constrained, double k,
                                 const std::map<std::string, std::pair<double, double>>& start);

}  // namespace geo::test
