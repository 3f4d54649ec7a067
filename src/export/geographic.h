#pragma once
#include <memory>
#include <string>
#include <vector>

namespace geo {

// Stereo 70 plane coordinates (EPSG:3844: Pulkovo 1942(58) / Stereo 70) to
// WGS 84 longitude and latitude (EPSG:4326) by PROJ, with the transformation
// PROJ takes as the best available at each position. Positions are taken on
// the ellipsoid (height 0): the heights here are not ellipsoidal ones.
class Stereo70ToWgs84 {
 public:
  struct LonLat {
    double lon = 0;  // degrees
    double lat = 0;
  };
  struct Operation {
    std::string name;         // as PROJ names it
    double accuracy = -1;     // m; negative when PROJ does not know it
  };

  // Throws RunError(kTransformFailed) when PROJ cannot build the transformation.
  Stereo70ToWgs84();
  ~Stereo70ToWgs84();
  Stereo70ToWgs84(const Stereo70ToWgs84&) = delete;
  Stereo70ToWgs84& operator=(const Stereo70ToWgs84&) = delete;

  // x north, y east (m). Throws RunError(kTransformFailed) where PROJ fails.
  LonLat Transform(double x, double y);
  // The transformations used so far, each once, in the order of first use.
  const std::vector<Operation>& OperationsUsed() const { return used_; }

 private:
  struct Proj;
  std::unique_ptr<Proj> proj_;
  std::vector<Operation> used_;
};

// PROJ's point scale factor of the Stereo 70 projection at the plane position
// (x north, y east): the scale along the parallel, which in a conformal
// projection holds in every direction.
double Stereo70ProjScale(double x, double y);

}  // namespace geo
